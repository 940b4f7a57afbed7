// The canvas's graphics: its GL context's life, the frame and the still
// pictures of the unselected items.
#include "OpenGLViewer.h"

#include "GraphicsPenItem.h"
#include "GraphicsTexture2DItem.h"
#include "OpenGLLayerCache.h"
#include "OpenGLScene.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

void OpenGLViewer::initializeGL()
{
    // a new top-level window gives the canvas a new context: the textures go
    // with the old one and come back from the kept images
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &OpenGLViewer::onContextAboutToBeDestroyed, Qt::UniqueConnection);
    glClearColor(1, 1, 1, 1);
    glShadeModel(GL_FLAT);
    glEnable(GL_MULTISAMPLE);
}

void OpenGLViewer::onContextAboutToBeDestroyed()
{
    makeCurrent();
    releaseTextures();
    doneCurrent();
}

void OpenGLViewer::releaseTextures()
{
    for (GraphicsTexture2DItem *texture : findChildren<GraphicsTexture2DItem *>())
        texture->releaseTexture(true);
    if (m_penItem)
        m_penItem->releaseTexture(true);
    m_beneath->release();
    m_above->release();
}

void OpenGLViewer::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, w, 0, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OpenGLViewer::paintGL()
{
    glColor3f(0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // the drawing state every item shares, set once for the frame
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_cachedItems = 0;
    if (m_layers.size() == 3)
        paintLayers();
    if (m_rubberBand) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(5, 0xAAAA);
        glLineWidth(1);
        glColor3f(0, 0, 1);
        glBegin(GL_LINE_LOOP);
        glVertex2i(m_pressPoint.x(), m_pressPoint.y());
        glVertex2i(m_pressPoint.x(), m_lastPoint.y());
        glVertex2i(m_lastPoint.x(), m_lastPoint.y());
        glVertex2i(m_lastPoint.x(), m_pressPoint.y());
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glFlush();
}

// While items are selected, those beneath and those above them stay still:
// each still part comes from a picture once it holds enough items, so a
// frame of a drag costs the selected items, whatever lies under or over them.
void OpenGLViewer::paintLayers()
{
    OpenGLScene *background = m_layers.at(BackgroundLayer);
    OpenGLScene *items = m_layers.at(ItemLayer);
    const QList<Node *> &children = items->children();
    // the lowest and the topmost selected item, looked for from the top
    // (the selected items are mostly the newest)
    int first = children.size();
    int last = -1;
    const QList<Node *> &selected = items->selectedChildren();
    if (!selected.isEmpty()) {
        last = children.lastIndexOf(selected.last());
        first = last >= 0 ? children.lastIndexOf(selected.first(), last) : -1;
        if (first < 0 || last < 0) {
            first = children.size();
            last = -1;
        }
    }
    // nothing selected: the whole layer is still
    const int aboveFrom = last < 0 ? children.size() : last + 1;
    const GLuint target = defaultFramebufferObject();
    int from = 0;
    if (first >= MinCachedItems
        && m_beneath->draw(background, items, 0, first, size(), target)) {
        m_cachedItems += first;
        from = first;
    } else {
        background->paint();
    }
    const bool above = children.size() - aboveFrom >= MinCachedItems && items->isVisible();
    const int to = above ? aboveFrom : children.size();
    if (items->isVisible())
        items->paintRange(from, to);
    if (above && m_above->draw(background, items, aboveFrom, children.size(), size(), target))
        m_cachedItems += children.size() - aboveFrom;
    else if (above)
        items->paintRange(aboveFrom, children.size());
    if (m_layers.at(PenLayer)->isVisible())
        m_layers.at(PenLayer)->paint();
}

int OpenGLViewer::cachedItemCount() const
{
    return m_cachedItems;
}

int OpenGLViewer::stillPictureRenders() const
{
    return m_beneath->renders() + m_above->renders();
}

void OpenGLViewer::nodeAppended(Node *node)
{
    // the pictures hold items by their place in the layer, and an item
    // added on top moves none: the next frame draws it onto the picture
    // that then holds it
    if (m_layers.size() == 3 && node == m_layers.at(ItemLayer))
        update();
    else
        nodeChanged(node);
}

void OpenGLViewer::nodeChanged(Node *node)
{
    if (m_layers.size() == 3 && (m_beneath->count() > 0 || m_above->count() > 0)) {
        OpenGLScene *background = m_layers.at(BackgroundLayer);
        OpenGLScene *items = m_layers.at(ItemLayer);
        if (node == background || node == items) {
            m_beneath->invalidate();
            m_above->invalidate();
        } else {
            // the item (or layer) this node belongs to
            QObject *child = node;
            QObject *parent = node->parent();
            while (parent && parent != background && parent != items && parent != this) {
                child = parent;
                parent = parent->parent();
            }
            if (parent == background) {
                m_beneath->invalidate();
            } else if (parent == items && !static_cast<Node *>(child)->isSelected()) {
                // a selected item is drawn live, in neither picture (a
                // newly selected one moves the pictures' bounds, which renews
                // them); the items that change while a canvas is built are
                // the newest, so the search runs from the top
                const int index = items->children().lastIndexOf(static_cast<Node *>(child));
                if (m_beneath->holds(index))
                    m_beneath->invalidate();
                if (m_above->holds(index))
                    m_above->invalidate();
            }
        }
    }
    update();
}
