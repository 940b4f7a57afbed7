#ifndef OPENGLLAYERCACHE_H
#define OPENGLLAYERCACHE_H

#include <QSize>

#include <memory>

class OpenGLScene;
class QOpenGLFramebufferObject;

// A picture of the canvas's still part: the background layer and the items
// beneath the first selected one, drawn once into a framebuffer and then
// shown as one quad while the selected items move above it. The canvas
// invalidates it whenever anything in that part changes. All calls need the
// canvas's GL context current.
class OpenGLLayerCache
{
public:
    OpenGLLayerCache();
    ~OpenGLLayerCache();

    void invalidate() { m_valid = false; }
    // items below this index are in the picture
    int count() const { return m_valid ? m_count : 0; }
    // brings the picture up to date for that many items, then draws it over
    // the canvas of the given size; false when no framebuffer can be made
    bool draw(OpenGLScene *background, OpenGLScene *items, int count, const QSize &size,
              unsigned int targetFramebuffer);
    void release();

private:
    void render(OpenGLScene *background, OpenGLScene *items, int count, const QSize &size,
                unsigned int targetFramebuffer);

    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    bool m_valid = false;
    int m_count = 0;
};

#endif // OPENGLLAYERCACHE_H
