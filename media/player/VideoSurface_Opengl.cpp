/*
 * Keeps one GL texture holding the latest RGB888 frame and draws it as a quad whose half extents
 * fit() sets to keep the frame's aspect ratio inside the widget. updateFrame() uploads into the
 * existing texture when the size matches and recreates it otherwise; before a GL context exists it
 * records only the size. initializeGL() starts with a black 1280x720 texture, and resizeGL()
 * recomputes the fit for the new widget size.
 */
#include "VideoSurface_Opengl.h"

#include <GL/gl.h>

#include <vector>

VideoSurface_Opengl::VideoSurface_Opengl(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setGeometry(0, 0, 1280, 720);
}

VideoSurface_Opengl::~VideoSurface_Opengl()
{
    if (m_texture && context()) {
        makeCurrent();
        glDeleteTextures(1, &m_texture);
        doneCurrent();
    }
}

void VideoSurface_Opengl::initializeGL()
{
    glClearColor(0.062f, 0.062f, 0.062f, 1.0f);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Its size matches the default texture size fields, so a first frame of 1280x720 updates in
    // place.
    std::vector<uchar> black(size_t(1280) * 720 * 3, 0);
    createTexture(black.data(), 1280, 720);
    emit openglInit(glGetString(GL_VERSION) != nullptr);
}

void VideoSurface_Opengl::createTexture(const uchar *data, int width, int height)
{
    // Rows are tightly packed; with the default alignment of 4, a row of 1279 * 3 bytes would be
    // misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, data);
    m_textureWidth = width;
    m_textureHeight = height;
}

void VideoSurface_Opengl::updateFrame(const uchar *data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return;
    if (context()) {
        makeCurrent();
        // A new size needs glTexImage2D, since glTexSubImage2D writes only inside the existing
        // storage.
        if (width != m_textureWidth || height != m_textureHeight || !m_texture) {
            if (m_texture)
                glDeleteTextures(1, &m_texture);
            createTexture(data, width, height);
        } else {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glBindTexture(GL_TEXTURE_2D, m_texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, data);
        }
        doneCurrent();
    } else {
        // not shown yet: the size still decides the fit
        m_textureWidth = width;
        m_textureHeight = height;
    }
    fit();
    update();
}

void VideoSurface_Opengl::clear()
{
    // Uses the last frame's size, so the texture is overwritten in place rather than recreated.
    const std::vector<uchar> black(size_t(m_textureWidth) * size_t(m_textureHeight) * 3, 0);
    updateFrame(black.data(), m_textureWidth, m_textureHeight);
}

void VideoSurface_Opengl::fit()
{
    const double W = width(), H = height(), w = m_textureWidth, h = m_textureHeight;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return;
    double quadW, quadH;
    // Compares aspect ratios without dividing: a 1280x720 frame in a 1000x1000 widget gives
    // 1280000 >= 720000, so the width fills and quadH = 1000*720/1280 = 562.5, a scaleY of 0.5625.
    if (H * w < W * h) {
        quadW = H * w / h;
        quadH = H;
    } else {
        quadW = W;
        quadH = W * h / w;
    }
    m_scaleX = float(quadW / W);
    m_scaleY = float(quadH / H);
}

void VideoSurface_Opengl::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glBegin(GL_QUADS);
    // Texture row 0 is the frame's top row, so t = 0 goes to the top edge at +scaleY.
    glTexCoord2f(0, 0);
    glVertex2f(-m_scaleX, m_scaleY);
    glTexCoord2f(1, 0);
    glVertex2f(m_scaleX, m_scaleY);
    glTexCoord2f(1, 1);
    glVertex2f(m_scaleX, -m_scaleY);
    glTexCoord2f(0, 1);
    glVertex2f(-m_scaleX, -m_scaleY);
    glEnd();
    glFlush();
    glDisable(GL_TEXTURE_2D);
}

void VideoSurface_Opengl::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    // With an identity projection the vertices are normalised device coordinates, the -1..1 range
    // that the scales are given in.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    fit();
}
