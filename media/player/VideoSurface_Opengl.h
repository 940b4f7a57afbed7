#ifndef VIDEOSURFACE_OPENGL_H
#define VIDEOSURFACE_OPENGL_H

#include <QOpenGLWidget>

// Draws the latest video frame as one textured quad, letter-boxed in the
// widget.
class VideoSurface_Opengl : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit VideoSurface_Opengl(QWidget *parent = nullptr);
    ~VideoSurface_Opengl() override;

    // uploads one RGB888 frame (rows tightly packed, top row first)
    void updateFrame(const uchar *data, int width, int height);
    // an empty (black) picture in place of the last frame, of its size
    void clear();

    // the quad's half extents in normalised device coordinates
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    QSize textureSize() const { return QSize(m_textureWidth, m_textureHeight); }

signals:
    void openglInit(bool ok);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    void createTexture(const uchar *data, int width, int height);
    void fit();

    int m_textureWidth = 1280;
    int m_textureHeight = 720;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    unsigned int m_texture = 0;
};

#endif // VIDEOSURFACE_OPENGL_H
