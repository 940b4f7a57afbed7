#include "OpenGLLayerCache.h"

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
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, m_fbo->texture());
    const int w = size.width(), h = size.height();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, 0);
    glTexCoord2f(1, 0);
    glVertex2i(w, 0);
    glTexCoord2f(1, 1);
    glVertex2i(w, h);
    glTexCoord2f(0, 1);
    glVertex2i(0, h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    return true;
}
