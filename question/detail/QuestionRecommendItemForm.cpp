/*
 * Shows one recommended answer as a thumbnail and keeps a larger copy of the same picture for the
 * hover preview, both asked of the shared PictureLoader by URL and box size. setItem drops any
 * requests still pending, stores the item and defers setItemForm, which takes what the loader
 * already has and remembers the boxes still awaited. onPictureReady and onPictureFailed receive
 * every reply the loader broadcasts and keep only those matching that URL and an awaited box.
 * Hovering emits showImage or hideImage; a click, Space or Enter logs the action and emits
 * showRecommendChat.
 */
#include "QuestionRecommendItemForm.h"
#include "ui_QuestionRecommendItemForm.h"

#include "LogsHelper.h"
#include "PictureLoader.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

// The same 600 x 400 bound that QuestionRecommendForm::previewSize caps the shown preview at, so
// the preview is never read larger than it is drawn.
const QSize QuestionRecommendItemForm::previewBox(600, 400);

QuestionRecommendItemForm::QuestionRecommendItemForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionRecommendItemForm)
{
    ui->setupUi(this);
    // a Tab stop; a click opens the answer without the keyboard's mark
    setFocusPolicy(Qt::TabFocus);
    m_item.clear();
    PictureLoader *loader = PictureLoader::instance();
    // The loader is shared, so every item form gets every reply; the slots filter by URL and box.
    connect(loader, &PictureLoader::pictureReady, this, &QuestionRecommendItemForm::onPictureReady);
    connect(loader, &PictureLoader::pictureFailed, this, &QuestionRecommendItemForm::onPictureFailed);
}

QuestionRecommendItemForm::~QuestionRecommendItemForm()
{
    cancelRequests();
    delete ui;
}

void QuestionRecommendItemForm::setItem(const QuestionItem &item)
{
    // Both boxes are cleared here, so a late reply for the previous item matches neither box and
    // is dropped, even though m_url still holds the old URL until setItemForm runs.
    cancelRequests();
    m_item = item;
    m_picture = QPixmap();
    // once the row has its size
    QTimer::singleShot(20, this, &QuestionRecommendItemForm::setItemForm);
}

void QuestionRecommendItemForm::cancelRequests()
{
    PictureLoader *loader = PictureLoader::instance();
    if (m_thumbnailBox.isValid())
        loader->cancel(m_url, m_thumbnailBox);
    if (m_previewBox.isValid())
        loader->cancel(m_url, m_previewBox);
    m_thumbnailBox = QSize();
    m_previewBox = QSize();
}

void QuestionRecommendItemForm::setItemForm()
{
    // Also a public slot, so it may run more than once; each run withdraws the earlier requests
    // first.
    cancelRequests();
    m_url = m_item.recommend_answer;
    // A URL the loader cannot fetch leaves both boxes invalid and the hover picture null.
    if (!PictureLoader::canFetch(m_url))
        return;
    PictureLoader *loader = PictureLoader::instance();
    // the thumbnail at the label's width, the hovered picture in its box
    const QSize thumbnail(qMax(1, ui->label->width()), 0);
    // A non-null result was ready at once and is shown. A null one arrives later through
    // pictureReady or pictureFailed, so its box is kept to recognise that reply.
    const QPixmap shown = loader->request(m_url, thumbnail);
    if (shown.isNull())
        m_thumbnailBox = thumbnail;
    else
        showThumbnail(shown);
    const QPixmap large = loader->request(m_url, previewBox);
    if (large.isNull())
        m_previewBox = previewBox;
    else
        m_picture = large;
}

void QuestionRecommendItemForm::onPictureReady(const QString &url, const QSize &box, const QPixmap &picture)
{
    if (url != m_url)
        return;
    // Thumbnail and preview share one URL and are told apart only by box. Each box is cleared when
    // its reply arrives, so a repeated reply is ignored.
    if (box == m_thumbnailBox) {
        m_thumbnailBox = QSize();
        showThumbnail(picture);
    } else if (box == m_previewBox) {
        m_previewBox = QSize();
        m_picture = picture;
    }
}

void QuestionRecommendItemForm::onPictureFailed(const QString &url, const QSize &box)
{
    if (url != m_url)
        return;
    // On failure the label keeps whatever it showed and the hover picture stays null.
    if (box == m_thumbnailBox)
        m_thumbnailBox = QSize();
    else if (box == m_previewBox)
        m_previewBox = QSize();
}

void QuestionRecommendItemForm::showThumbnail(const QPixmap &picture)
{
    // As wide as the label (a picture read narrower is widened, cheaply at
    // this size), on white, in the middle when shorter, its top when taller.
    const QSize box = ui->label->size();
    if (box.isEmpty() || picture.isNull())
        return;
    const QPixmap scaled = picture.width() == box.width()
        ? picture
        : picture.scaledToWidth(box.width(), Qt::SmoothTransformation);
    QImage canvas(box, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // For example, a 160 x 90 label with a 160 x 60 picture gives top 15. A 160 x 120 picture
    // gives top 0, and only its upper 90 rows are drawn.
    const int top = scaled.height() < box.height() ? (box.height() - scaled.height()) / 2 : 0;
    painter.drawPixmap(0, top, scaled, 0, 0, scaled.width(), qMin(scaled.height(), box.height()));
    painter.end();
    ui->label->setPixmap(QPixmap::fromImage(canvas));
}

void QuestionRecommendItemForm::enterEvent(QEvent *event)
{
    // Emitted even while the preview is still null, in which case the receiver gets an empty
    // picture.
    emit showImage(m_picture);
    QWidget::enterEvent(event);
}

void QuestionRecommendItemForm::leaveEvent(QEvent *event)
{
    emit hideImage();
    QWidget::leaveEvent(event);
}

void QuestionRecommendItemForm::mousePressEvent(QMouseEvent *)
{
    open();
}

void QuestionRecommendItemForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The keyboard's mark around the answer that has it (on the picture, which
// covers the whole answer).
void QuestionRecommendItemForm::focusInEvent(QFocusEvent *event)
{
    ui->label->setStyleSheet(QStringLiteral("border: 2px solid rgb(0, 70, 180);"));
    QWidget::focusInEvent(event);
}

void QuestionRecommendItemForm::focusOutEvent(QFocusEvent *event)
{
    ui->label->setStyleSheet(QString());
    QWidget::focusOutEvent(event);
}

void QuestionRecommendItemForm::open()
{
    LogsHelper().log(QVariantMap{{QStringLiteral("type"), QStringLiteral("clicked")},
                                 {QStringLiteral("name"), QStringLiteral("recommendItem")},
                                 {QStringLiteral("cur_question_id"), m_item.id}},
                     LogsHelper::OperationLog, QStringLiteral("QuestionDetail"), this);
    // The preview is hidden before the chat is requested, so it does not stay up over the chat.
    emit hideImage();
    emit showRecommendChat(m_item);
}
