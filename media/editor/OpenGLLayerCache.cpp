/*
 * Keeps a range of a scene's items drawn in an offscreen framebuffer, so the canvas lays them down
 * as one texture instead of painting each item every frame. Each frame, draw either keeps the
 * picture, paints newly stacked items over it with extend, or repaints it with render. Every path
 * binds the caller's target framebuffer again before returning. A Below cache holds the background
 * and its items as an opaque picture. An Above cache holds only items, on transparent black with
 * premultiplied colour, and is blended over the canvas.
 */
#include "OpenGLLayerCache.h"

#include "EditorGL.h"
#include "OpenGLScene.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <GL/gl.h>

OpenGLLayerCache::OpenGLLayerCache(Kind kind)
    : m_kind(kind)
{
}

OpenGLLayerCache::~OpenGLLayerCache() = default;

void OpenGLLayerCache::release()
{
    m_fbo.reset();
    m_valid = false;
}

void OpenGLLayerCache::render(OpenGLScene *background, OpenGLScene *items, int from, int to,
                              const QSize &size, unsigned int targetFramebuffer)
{
    // A missing buffer or a new size replaces the whole buffer, dropping the old picture.
    if (!m_fbo || m_fbo->size() != size)
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    m_fbo->bind();
    if (m_kind == Above) {
        // a transparent picture holding premultiplied colour, so that laid
        // over the canvas it blends as the items would have one by one
        GLfloat clear[4];
        // The caller's clear colour is saved and put back, so only this buffer is cleared to
        // transparent.
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        // Colour is weighted by source alpha, but alpha uses factor one, so the buffer ends up
        // holding premultiplied colour.
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        background->paint();
    }
    if (items->isVisible())
        items->paintRange(from, to);
    // The usual blend function is put back for the drawing that follows.
    if (m_kind == Above)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    m_from = from;
    m_to = to;
    m_valid = true;
    ++m_renders;
}

void OpenGLLayerCache::extend(OpenGLScene *items, int to, unsigned int targetFramebuffer)
{
    // the items added on top are drawn over the picture as a full render
    // would draw them after the others
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    m_fbo->bind();
    if (m_kind == Above)
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
    if (items->isVisible())
        items->paintRange(m_to, to);
    if (m_kind == Above)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    m_to = to;
}

bool OpenGLLayerCache::draw(OpenGLScene *background, OpenGLScene *items, int from, int to,
                            const QSize &size, unsigned int targetFramebuffer)
{
    // A picture of items 0 to 5 asked for 0 to 8 at the same size and start only gets 5 to 8
    // painted on top. Asked for 0 to 3, or with another size or start, it is rendered again.
    const bool current = m_valid && m_fbo && m_fbo->size() == size && m_from == from;
    if (current && to > m_to)
        extend(items, to, targetFramebuffer);
    else if (!current || m_to != to)
        render(background, items, from, to, size, targetFramebuffer);
    // A framebuffer that could not be built yields false: nothing was drawn.
    if (!m_fbo || !m_fbo->isValid())
        return false;
    // a framebuffer's first row is its bottom one
    if (m_kind == Above) {
        // The picture's colour is already multiplied by alpha, so the source factor is one.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        EditorGL::drawTexture(m_fbo->texture(), 0, 0, size.width(), size.height());
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        // the picture is opaque: it replaces the cleared canvas
        glDisable(GL_BLEND);
        EditorGL::drawTexture(m_fbo->texture(), 0, 0, size.width(), size.height());
        glEnable(GL_BLEND);
    }
    return true;
}
