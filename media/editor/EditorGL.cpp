#include "EditorGL.h"

#include <GL/gl.h>

namespace {
unsigned int newTexture(const QSize &size, GLenum format, const void *pixels)
{
    GLuint texture = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), size.width(), size.height(), 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    return texture;
}

void quad(unsigned int texture, int left, int top, int right, int bottom)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(left, top);
    glTexCoord2f(1, 0);
    glVertex2i(right, top);
    glTexCoord2f(1, 1);
    glVertex2i(right, bottom);
    glTexCoord2f(0, 1);
    glVertex2i(left, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}
} // namespace

unsigned int EditorGL::createTexture(const QSize &size, const void *rgba)
{
    return newTexture(size, GL_RGBA, rgba);
}

unsigned int EditorGL::createAlphaTexture(const QSize &size, const void *alpha)
{
    return newTexture(size, GL_ALPHA, alpha);
}

void EditorGL::drawMask(unsigned int texture, const QColor &colour, int left, int top, int right,
                        int bottom)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(colour.redF(), colour.greenF(), colour.blueF(), 1.0f);
    quad(texture, left, top, right, bottom);
}

void EditorGL::drawTexture(unsigned int texture, int left, int top, int right, int bottom)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    quad(texture, left, top, right, bottom);
}
