#ifndef EDITORGL_H
#define EDITORGL_H

#include <QColor>
#include <QSize>

// The few OpenGL steps that the canvas's textured drawing shares.
class EditorGL
{
public:
    // a new RGBA texture of that size (linear filters, repeat wrap), filled
    // from tightly packed RGBA rows, or left undefined when data is null
    static unsigned int createTexture(const QSize &size, const void *rgba);
    // the same with one coverage byte a pixel (rows padded to 4 bytes)
    static unsigned int createAlphaTexture(const QSize &size, const void *alpha);
    // the texture stretched over a quad; its first row along the top edge
    static void drawTexture(unsigned int texture, int left, int top, int right, int bottom);
    // a coverage texture drawn in one colour
    static void drawMask(unsigned int texture, const QColor &colour, int left, int top, int right,
                         int bottom);
};

#endif // EDITORGL_H
