#include "OpenGLLayerCache.h"

#include "EditorGL.h"
#include "OpenGLScene.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <GL/gl.h>

OpenGLLayerCache::OpenGLLayerCache() = default;

OpenGLLayerCache::~OpenGLLayerCache() = default;

void OpenGLLayerCache::release()
{
    m_fbo.reset();
    m_valid = false;
}

void OpenGLLayerCache::render(OpenGLScene *background, OpenGLScene *items, int count,
                              const QSize &size, unsigned int targetFramebuffer)
{
    if (!m_fbo || m_fbo->size() != size)
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
    m_fbo->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    background->paint();
    if (items->isVisible()) {
        const QList<Node *> &children = items->children();
        for (int i = 0; i < count && i < children.size(); ++i) {
            if (children.at(i)->isVisible())
                children.at(i)->paint();
        }
    }
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                                                     targetFramebuffer);
    m_count = count;
    m_valid = true;
}

bool OpenGLLayerCache::draw(OpenGLScene *background, OpenGLScene *items, int count,
                            const QSize &size, unsigned int targetFramebuffer)
{
    if (!m_valid || m_count != count || !m_fbo || m_fbo->size() != size)
        render(background, items, count, size, targetFramebuffer);
    if (!m_fbo || !m_fbo->isValid())
        return false;
    // the picture is opaque: it replaces the cleared canvas
    glDisable(GL_BLEND);
    // a framebuffer's first row is its bottom one
    EditorGL::drawTexture(m_fbo->texture(), 0, 0, size.width(), size.height());
    glEnable(GL_BLEND);
    return true;
}
