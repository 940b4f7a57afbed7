#include "QuestionItemForm.h"
#include "ui_QuestionItemForm.h"

#include "LogsHelper.h"
#include "PictureLoader.h"
#include "WidgetSupport.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QtMath>

namespace {
const char kFormName[] = "QuestionListForm";
// The picture's box before the card is laid out (the designed card's).
const QSize kDefaultPictureBox(298, 100);
// Boxes grow in steps, so that a slightly wider card asks for no new picture.
const int kBoxStep = 64;

// The state marks are a few small pictures shared by every card: read once,
// not looked up on disk for each card made.
QPixmap markPicture(const QString &path)
{
    const QString key = QStringLiteral("QuestionItemForm:") + path;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}
} // namespace

QuestionItemForm::QuestionItemForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionItemForm)
{
    ui->setupUi(this);
    // The card draws its own frame and background (the list's style sheet):
    // no frame widget of its own under the picture and the texts.
    setAttribute(Qt::WA_StyledBackground);
    // The student's name and the times come from the server: shown as typed.
    WidgetSupport::showAsTyped({ui->idLabel, ui->nameLabel, ui->dateLabel});
    ui->btnHaveSulution->hide();
    // The tag is a mark, not a control: a press on it is a press on the card.
    ui->btnHaveSulution->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFixedSize(45, 45);
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->imageLabel->installEventFilter(this);
    placeStatusLabel();
}

QuestionItemForm::~QuestionItemForm()
{
    withdrawPicture();
    delete ui;
}

void QuestionItemForm::setQuestion(const QuestionItem &question)
{
    m_question = question;
    setItemForm();
}

bool QuestionItemForm::hasPicture() const
{
    return !ui->imageLabel->pixmap(Qt::ReturnByValue).isNull();
}

void QuestionItemForm::setSelected(bool selected)
{
    // A card never marked is shown as not selected: nothing to restyle.
    if (property("selected").toBool() == selected)
        return;
    setProperty("selected", selected);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void QuestionItemForm::setItemForm()
{
    ui->idLabel->setText(QStringLiteral("问题 ") + QString::number(m_question.id));
    ui->nameLabel->setText(m_question.nick_name);
    ui->dateLabel->setText(m_question.ctime_format);
    ui->btnHaveSulution->setVisible(!m_question.xueba_answer.isEmpty() || !m_question.recommend_answer.isEmpty());
    setStatusMark();
    // A card given its size is laid out with its texts at once (one pass,
    // not one now and one when it shows), and its picture asked for at the
    // size it shows it.
    if (testAttribute(Qt::WA_Resized) && layout())
        layout()->activate();
    loadPicture(true);
}

QSize QuestionItemForm::pictureBox() const
{
    // Until the card is laid out its label has no size of its own.
    QSize size = ui->imageLabel->size();
    if (!ui->imageLabel->testAttribute(Qt::WA_Resized) || size.width() < 16 || size.height() < 16)
        size = kDefaultPictureBox;
    const qreal ratio = devicePixelRatioF();
    auto step = [ratio](int pixels) { return (qCeil(pixels * ratio) + kBoxStep - 1) / kBoxStep * kBoxStep; };
    return QSize(step(size.width()), step(size.height()));
}

// Shows the question's picture at the card's size: at once when the loader
// keeps it, else when it comes. A picture already shown stays until a
// larger one comes.
void QuestionItemForm::loadPicture(bool retry)
{
    const QString url = m_question.pic_url;
    const QSize box = pictureBox();
    const bool sameUrl = url == m_pictureUrl;
    const bool bigEnough = box.width() <= m_pictureBox.width() && box.height() <= m_pictureBox.height();
    if (sameUrl && bigEnough && (m_pictureComing || hasPicture() || !retry))
        return;
    withdrawPicture();
    if (!sameUrl)
        ui->imageLabel->clear();
    m_pictureUrl = url;
    m_pictureBox = box;
    if (!PictureLoader::canFetch(url))
        return;
    PictureLoader *loader = PictureLoader::instance();
    if (m_loader != loader) {
        if (m_loader)
            m_loader->disconnect(this);
        m_loader = loader;
        connect(loader, &PictureLoader::pictureReady, this, &QuestionItemForm::onPictureReady);
        connect(loader, &PictureLoader::pictureFailed, this, &QuestionItemForm::onPictureFailed);
    }
    const QPixmap ready = loader->request(url, box);
    if (!ready.isNull())
        ui->imageLabel->setPixmap(ready);
    else
        m_pictureComing = true;
}

void QuestionItemForm::retryPicture()
{
    loadPicture(true);
}

void QuestionItemForm::withdrawPicture()
{
    if (m_pictureComing && m_loader)
        m_loader->cancel(m_pictureUrl, m_pictureBox);
    m_pictureComing = false;
}

void QuestionItemForm::onPictureReady(const QString &url, const QSize &box, const QPixmap &pixmap)
{
    if (!m_pictureComing || url != m_pictureUrl || box != m_pictureBox)
        return;
    m_pictureComing = false;
    ui->imageLabel->setPixmap(pixmap);
}

void QuestionItemForm::onPictureFailed(const QString &url, const QSize &box)
{
    if (m_pictureComing && url == m_pictureUrl && box == m_pictureBox)
        m_pictureComing = false;
}

void QuestionItemForm::setStatusMark()
{
    const bool studentWaits = m_question.last_talk_type == 2 && m_question.last_msg_status == 0;
    QString mark;
    switch (m_question.status) {
    case 2:
    case 6:
        mark = QStringLiteral(":/question/question/question_claim.png");
        break;
    case 4:
        if (studentWaits)
            mark = QStringLiteral(":/question/question/question_re_inquiry.png");
        break;
    case 7:
        mark = studentWaits ? QStringLiteral(":/question/question/question_delay_reask.png")
                            : QStringLiteral(":/question/question/question_delay.png");
        break;
    default:
        break;
    }
    if (mark.isEmpty())
        m_statusLabel->clear();
    else
        m_statusLabel->setPixmap(markPicture(mark));
    m_statusLabel->setProperty("mark", mark);
}

void QuestionItemForm::resetStatusMark()
{
    setSelected(false);
    setStatusMark();
}

void QuestionItemForm::hideStatusMark()
{
    m_statusLabel->clear();
    m_statusLabel->setProperty("mark", QString());
}

void QuestionItemForm::showDelayMark()
{
    const QString mark = QStringLiteral(":/question/question/question_delay.png");
    m_statusLabel->setPixmap(markPicture(mark));
    m_statusLabel->setProperty("mark", mark);
}

void QuestionItemForm::placeStatusLabel()
{
    m_statusLabel->move(width() - m_statusLabel->width(), height() - m_statusLabel->height());
    m_statusLabel->raise();
}

void QuestionItemForm::logClick(const QString &type)
{
    QVariantMap data{
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), QStringLiteral("questionItem")},
        {QStringLiteral("cur_question_id"), m_question.id},
        {QStringLiteral("cur_question_status"), m_question.status},
    };
    LogsHelper().log(data, LogsHelper::OperationLog, QLatin1String(kFormName), this);
}

void QuestionItemForm::mousePressEvent(QMouseEvent *event)
{
    logClick(QStringLiteral("clicked"));
    emit questionItemClicked();
    event->accept();
}

void QuestionItemForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeStatusLabel();
}

bool QuestionItemForm::eventFilter(QObject *watched, QEvent *event)
{
    // A card grown wider asks for its picture at the new size.
    if (watched == ui->imageLabel && event->type() == QEvent::Resize && !m_pictureUrl.isEmpty())
        loadPicture(false);
    if (watched == ui->imageLabel && event->type() == QEvent::MouseButtonDblClick) {
        logClick(QStringLiteral("doubleclicked"));
        emit showOriginalImage(m_question.pic_url);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
