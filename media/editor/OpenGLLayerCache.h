#ifndef OPENGLLAYERCACHE_H
#define OPENGLLAYERCACHE_H

#include <QSize>

#include <memory>

class OpenGLScene;
class QOpenGLFramebufferObject;

// A picture of a still part of the canvas, drawn once into a framebuffer and
// then shown as one quad while the selected items move. Two kinds: the part
// beneath the selection (the background layer and the items below the first
// selected one), an opaque picture that replaces the cleared canvas; and the
// part above it (the items over the last selected one), a transparent
// picture laid over the moving items. The canvas invalidates a picture
// whenever anything in its part changes. All calls need the canvas's GL
// context current.
class OpenGLLayerCache
{
public:
    enum Kind { Beneath, Above };

    explicit OpenGLLayerCache(Kind kind);
    ~OpenGLLayerCache();

    void invalidate() { m_valid = false; }
    // whether the picture holds the item at this index of the item layer
    bool holds(int index) const { return m_valid && index >= m_from && index < m_to; }
    // how many items the picture holds (0 when it is out of date)
    int count() const { return m_valid ? m_to - m_from : 0; }
    // brings the picture up to date for the items [from, to) of the item
    // layer (items added on top of an up-to-date picture are drawn onto it,
    // anything else draws it anew), then draws it over the canvas of the
    // given size; false when no framebuffer can be made
    bool draw(OpenGLScene *background, OpenGLScene *items, int from, int to, const QSize &size,
              unsigned int targetFramebuffer);
    void release();
    // how many times the picture was drawn anew
    int renders() const { return m_renders; }

private:
    void extend(OpenGLScene *items, int to, unsigned int targetFramebuffer);
    void render(OpenGLScene *background, OpenGLScene *items, int from, int to, const QSize &size,
                unsigned int targetFramebuffer);

    Kind m_kind;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    bool m_valid = false;
    int m_from = 0;
    int m_to = 0;
    int m_renders = 0;
};

#endif // OPENGLLAYERCACHE_H
