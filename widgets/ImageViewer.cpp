/*
 * A frameless translucent dialog. It paints a grey veil, and on it either the picture at m_scale
 * placed at m_offset or a message. fitToSize picks the starting scale and centres the picture.
 * Zooming and rotating go through rescale, which keeps the picture's centre fixed. A drag pans the
 * picture when the last point was on it, and moves the window otherwise. The bottom frame's moves
 * and double-clicks are handled as the dialog's own. Edit mode swaps the page bar for the picture
 * tools and the screenshot button.
 */
#include "ImageViewer.h"
#include "ui_ImageViewer.h"

#include "CaptureScreen.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {
const float kStep = 0.05f;
const float kMaxScale = 1.5f;
const float kMinScale = 0.15f;
// Steps of 0.05 do not add up exactly in floating point; the limits must
// still be reachable.
const float kTolerance = 1e-4f;

int floorHalf(int v)
{
    // Rounds toward negative infinity. A picture 5 px wider than the area gets an offset of -3
    // rather than the -2 of integer division.
    return int(std::floor(v / 2.0));
}
} // namespace

ImageViewer::ImageViewer(QWidget *parent)
    : QDialog(parent), ui(new Ui::ImageViewer)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MouseTracking);
    setModal(false);
    ui->scalingRatioLabel->hide();
    // The tools belong to the edit mode; the page bar is shown until then.
    ui->rotateBtn->hide();
    ui->saveBtn->hide();
    ui->insertBtn->hide();
    ui->screenshotBtn->hide();
    ui->bottomFrame->installEventFilter(this);
}

ImageViewer::~ImageViewer()
{
    delete ui;
}

QRect ImageViewer::pictureRect() const
{
    return QRect(m_offset, m_shown.size());
}

void ImageViewer::setImage(const QPixmap &picture, int index)
{
    m_message.clear();
    if (m_editMode) {
        ui->rotateBtn->show();
        ui->saveBtn->show();
        ui->insertBtn->show();
    }
    m_picture = picture;
    m_index = index;
    // Fits to the dialog's current size, which drops the zoom and pan of the previous picture.
    fitToSize(size());
    updatePageState();
    update();
}

void ImageViewer::showEditButtons()
{
    m_editMode = true;
    ui->pageFrame->hide();
    const bool picture = m_message.isEmpty();
    ui->rotateBtn->setVisible(picture);
    ui->saveBtn->setVisible(picture);
    ui->insertBtn->setVisible(picture);
    ui->screenshotBtn->show();
}

void ImageViewer::showMessage(const QString &text)
{
    m_message = text;
    m_picture = QPixmap();
    m_shown = QPixmap();
    ui->rotateBtn->hide();
    ui->saveBtn->hide();
    ui->insertBtn->hide();
    update();
}

void ImageViewer::fitToSize(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    // A zero size leaves the scale, shown picture and offset as they were.
    if (w == 0 || h == 0)
        return;
    m_scale = 1.0f;
    // The scale only ever shrinks. A 2000x1000 picture in 800x600 gets min(0.4, 0.6) = 0.4, so it
    // is shown at 800x400 at offset (0, 100); a smaller picture stays at 1.0.
    if (!m_picture.isNull() && (m_picture.width() > w || m_picture.height() > h))
        m_scale = float(qMin(double(w) / m_picture.width(), double(h) / m_picture.height()));
    m_shown = scaledPicture();
    m_offset = QPoint(floorHalf(w - m_shown.width()), floorHalf(h - m_shown.height()));
}

QPixmap ImageViewer::scaledPicture() const
{
    if (m_picture.isNull())
        return QPixmap();
    // Each zoom scales the untouched original, so losses do not pile up across zooms. The scaling
    // is done without smoothing.
    return m_picture.scaled(qRound(m_picture.width() * m_scale), qRound(m_picture.height() * m_scale),
                            Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Scales the shown picture anew and keeps its centre where it was.
void ImageViewer::rescale(float scale)
{
    const QSize old = m_shown.size();
    m_scale = scale;
    m_shown = scaledPicture();
    // Example: shown 400x300 grown to 420x315 shifts the offset by (200-210, 150-157) = (-10, -7).
    m_offset += QPoint(old.width() / 2 - m_shown.width() / 2, old.height() / 2 - m_shown.height() / 2);
}

void ImageViewer::wheelEvent(QWheelEvent *event)
{
    float scale;
    if (event->angleDelta().y() > 0) {
        scale = m_scale + kStep;
        // At 1.5, one more step up gives about 1.55, which is past the limit, so nothing changes
        // and the event is left unaccepted.
        if (scale > kMaxScale + kTolerance)
            return;
    } else {
        scale = m_scale - kStep;
        if (scale < kMinScale - kTolerance)
            return;
    }
    rescale(scale);
    showScalingRatio();
    event->accept();
    update();
}

void ImageViewer::showScalingRatio()
{
    // The small addition stops a scale that float holds just under a whole percent from being
    // truncated one percent lower.
    ui->scalingRatioLabel->setText(QStringLiteral("%1%").arg(int(m_scale * 100 + 0.001f)));
    ui->scalingRatioLabel->show();
    // Settle the layout first, so that it does not put the label back.
    ui->verticalLayout->activate();
    const QSize half = ui->scalingRatioLabel->size() / 2;
    ui->scalingRatioLabel->move(m_offset + QPoint(m_shown.width() / 2, m_shown.height() / 2)
                                - QPoint(half.width(), half.height()));
    QTimer::singleShot(1000, this, &ImageViewer::hideScalingRatio);
}

void ImageViewer::hideScalingRatio()
{
    ui->scalingRatioLabel->hide();
}

void ImageViewer::on_rotateBtn_clicked()
{
    if (m_picture.isNull())
        return;
    QTransform turn;
    turn.rotate(90);
    // The turned picture replaces the original, so later zooms, save and insert all use it.
    // rescale keeps the centre while width and height swap.
    m_picture = m_picture.transformed(turn, Qt::SmoothTransformation);
    rescale(m_scale);
    update();
}

void ImageViewer::updatePageState()
{
    if (ui->pageFrame->isHidden())
        return;
    // The page is shown one-based. Index 0 of 3 reads 1/3, with previous disabled and next
    // enabled.
    ui->pageLabel->setText(QStringLiteral("%1/%2").arg(m_index + 1).arg(m_imageCount));
    ui->nextBtn->setEnabled(true);
    ui->preBtn->setEnabled(true);
    if (m_index + 1 >= m_imageCount)
        ui->nextBtn->setEnabled(false);
    if (m_index < 1)
        ui->preBtn->setEnabled(false);
}

void ImageViewer::on_nextBtn_clicked()
{
    updatePageState();
    emit requestImage(m_index + 1);
}

void ImageViewer::on_preBtn_clicked()
{
    updatePageState();
    emit requestImage(m_index - 1);
}

void ImageViewer::closeNormal()
{
    if (isMaximized())
        showNormal();
    close();
}

void ImageViewer::on_closeBtn_clicked()
{
    closeNormal();
}

void ImageViewer::onChangeQuestion()
{
    closeNormal();
}

void ImageViewer::on_saveBtn_clicked()
{
    emit rotateImageToSave(m_picture);
    closeNormal();
}

void ImageViewer::on_insertBtn_clicked()
{
    closeNormal();
    emit insertImageToAnswerPanel(m_picture);
}

void ImageViewer::on_screenshotBtn_clicked()
{
    // A parentless top-level window. m_capture is a QPointer, so it reads null once the capture
    // object is gone.
    auto *capture = new CaptureScreen(nullptr);
    m_capture = capture;
    capture->hide();
    connect(capture, &CaptureScreen::captureScreenFinished, this, &ImageViewer::savePicture);
}

void ImageViewer::savePicture(const QPixmap &picture)
{
    // The picture is forwarded whatever the sender. A capture sender is disconnected and only
    // deleted later, because it is still inside its own signal.
    if (auto *capture = qobject_cast<CaptureScreen *>(sender())) {
        disconnect(capture, &CaptureScreen::captureScreenFinished, this, &ImageViewer::savePicture);
        capture->deleteLater();
    }
    emit insertImageToAnswerPanel(picture);
}

void ImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // When maximized, a press beside the picture starts no drag, so the window cannot be dragged.
    if (isMaximized() && !pictureRect().contains(event->pos())) {
        m_dragging = false;
        return;
    }
    m_lastPos = event->pos();
    m_dragging = true;
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    if (!rect().contains(pos))
        return;
    const bool onPicture = pictureRect().contains(pos);
    if (m_dragging) {
        QToolTip::hideText();
        if (isMaximized() && !onPicture)
            return;
        // The target depends on where the last point was. On the picture, the picture pans by the
        // mouse's step. Otherwise the window moves so that the press point stays under the cursor.
        if (pictureRect().contains(m_lastPos)) {
            m_offset += pos - m_lastPos;
            m_lastPos = pos;
            update();
        } else {
            move(event->globalPos() - m_lastPos);
        }
        return;
    }
    // With no drag, the cursor shows a move shape over the picture, and the tool tip names what a
    // double-click does in the current state.
    setCursor(onPicture ? Qt::SizeAllCursor : Qt::ArrowCursor);
    QToolTip::showText(event->globalPos(),
                       isMaximized() ? QStringLiteral("双击退出全屏") : QStringLiteral("双击全屏显示"),
                       this, QRect(), 1500);
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (!isMaximized()) {
        // The picture is fitted to the screen's available area before maximizing, so it is centred
        // in the maximized window. Without a native window, the primary screen is used.
        QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (screen)
            fitToSize(screen->availableGeometry().size());
        showMaximized();
    } else {
        fitToSize(normalGeometry().size());
        showNormal();
    }
    update();
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->bottomFrame) {
        const bool move = event->type() == QEvent::MouseMove && !m_dragging;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        if (move || doubleClick) {
            auto *e = static_cast<QMouseEvent *>(event);
            // The position is mapped from frame to dialog coordinates, so pictureRect and rect
            // tests compare like with like.
            QMouseEvent mapped(e->type(), ui->bottomFrame->mapTo(this, e->pos()), e->windowPos(),
                               e->screenPos(), e->button(), e->buttons(), e->modifiers());
            if (move)
                mouseMoveEvent(&mapped);
            else
                mouseDoubleClickEvent(&mapped);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        closeNormal();
}

void ImageViewer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // Painting goes to a transparent pixmap first. Source composition writes the translucent grey
    // as it is rather than blending it, and the picture is drawn the same way.
    QPixmap canvas(size());
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(canvas.rect(), QColor(111, 113, 115, 190));
        if (m_message.isEmpty()) {
            p.drawPixmap(m_offset, m_shown);
        } else {
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QFont font(QStringLiteral("微软雅黑"));
            font.setPointSize(14);
            p.setFont(font);
            p.setPen(QColor(250, 250, 250));
            p.drawText(canvas.rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas);
}
