#include "QuestionItemForm.h"
#include "ui_QuestionItemForm.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "LogsHelper.h"
#include "WidgetSupport.h"

#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

namespace {
const char kFormName[] = "QuestionListForm";
const char kTempSuffix[] = ".temp";
} // namespace

QuestionItemForm::QuestionItemForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionItemForm)
    , m_downloader(new FileDownloader(this))
{
    ui->setupUi(this);
    // The student's name and the times come from the server: shown as typed.
    WidgetSupport::showAsTyped({ui->idLabel, ui->nameLabel, ui->dateLabel});
    ui->btnHaveSulution->hide();
    // The tag is a mark, not a control: a press on it is a press on the card.
    ui->btnHaveSulution->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusLabel = new QLabel(ui->widget);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFixedSize(45, 45);
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->widget->installEventFilter(this);
    ui->imageLabel->installEventFilter(this);
    connect(m_downloader, &FileDownloader::result, this, &QuestionItemForm::OnLoadImageFinished);
    placeStatusLabel();
}

QuestionItemForm::~QuestionItemForm()
{
    delete ui;
}

void QuestionItemForm::setQuestion(const QuestionItem &question)
{
    m_question = question;
    setItemForm();
}

bool QuestionItemForm::hasPicture() const
{
    return !m_picture.isNull();
}

void QuestionItemForm::setSelected(bool selected)
{
    if (property("selected").toBool() == selected && property("selected").isValid())
        return;
    setProperty("selected", selected);
    ui->widget->setProperty("selected", selected);
    ui->widget->style()->unpolish(ui->widget);
    ui->widget->style()->polish(ui->widget);
    ui->widget->update();
}

void QuestionItemForm::fitPicture()
{
    const QSize box = ui->imageLabel->contentsRect().size();
    if (m_picture.isNull() || box.isEmpty()) {
        ui->imageLabel->clear();
        return;
    }
    ui->imageLabel->setPixmap(m_picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}


void QuestionItemForm::setItemForm()
{
    ui->idLabel->setText(QStringLiteral("问题 ") + QString::number(m_question.id));
    ui->nameLabel->setText(m_question.nick_name);
    ui->dateLabel->setText(m_question.ctime_format);

    FileCache *cache = FileCache::instance();
    const QString url = m_question.pic_url;
    if (!(cache && cache->contains(url) && showPicture(cache->filePath(url))))
        downloadPicture();

    ui->btnHaveSulution->setVisible(!m_question.xueba_answer.isEmpty() || !m_question.recommend_answer.isEmpty());
    setStatusMark();
}

bool QuestionItemForm::showPicture(const QString &path)
{
    QPixmap pixmap;
    if (path.isEmpty() || !pixmap.load(path))
        return false;
    m_picture = pixmap;
    fitPicture();
    return true;
}

void QuestionItemForm::downloadPicture()
{
    const QUrl url(m_question.pic_url);
    FileCache *cache = FileCache::instance();
    if (!url.isValid() || url.isRelative() || !cache)
        return;
    const QString path = cache->preparePath(m_question.pic_url);
    if (path.isEmpty())
        return;
    m_picturePath = path;
    m_downloader->setUrl(m_question.pic_url);
    m_downloader->setFilePath(path + QLatin1String(kTempSuffix));
    m_downloader->start();
}

void QuestionItemForm::OnLoadImageFinished(bool ok, const QString &message)
{
    Q_UNUSED(message)
    const QString temp = m_downloader->filePath();
    if (!ok) {
        if (!temp.isEmpty() && QFile::exists(temp))
            QFile::remove(temp);
        return;
    }
    if (m_downloader->finishFile())
        showPicture(m_picturePath);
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
        m_statusLabel->setPixmap(QPixmap(mark));
    m_statusLabel->setProperty("mark", mark);
}

void QuestionItemForm::hideStatusMark()
{
    m_statusLabel->clear();
    m_statusLabel->setProperty("mark", QString());
}

void QuestionItemForm::showDelayMark()
{
    const QString mark = QStringLiteral(":/question/question/question_delay.png");
    m_statusLabel->setPixmap(QPixmap(mark));
    m_statusLabel->setProperty("mark", mark);
}

void QuestionItemForm::placeStatusLabel()
{
    m_statusLabel->move(ui->widget->width() - m_statusLabel->width(), ui->widget->height() - m_statusLabel->height());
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

bool QuestionItemForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widget && event->type() == QEvent::Resize)
        placeStatusLabel();
    if (watched == ui->imageLabel && event->type() == QEvent::Resize)
        fitPicture();
    if (watched == ui->imageLabel && event->type() == QEvent::MouseButtonDblClick) {
        logClick(QStringLiteral("doubleclicked"));
        emit showOriginalImage(m_question.pic_url);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
