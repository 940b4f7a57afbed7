#include "QuestionRecommendItemForm.h"
#include "ui_QuestionRecommendItemForm.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "LogsHelper.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

QuestionRecommendItemForm::QuestionRecommendItemForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionRecommendItemForm)
    , m_downloader(new FileDownloader(this))
{
    ui->setupUi(this);
    m_item.clear();
    connect(m_downloader, &FileDownloader::result, this, &QuestionRecommendItemForm::onDownloadFinished);
}

QuestionRecommendItemForm::~QuestionRecommendItemForm()
{
    delete ui;
}

void QuestionRecommendItemForm::setItem(const QuestionItem &item)
{
    m_item = item;
    QTimer::singleShot(20, this, &QuestionRecommendItemForm::setItemForm);
}

void QuestionRecommendItemForm::downloadLater()
{
    QTimer::singleShot(20 + QRandomGenerator::global()->bounded(100), this, &QuestionRecommendItemForm::downloadImage);
}

void QuestionRecommendItemForm::setItemForm()
{
    FileCache *cache = FileCache::instance();
    const QString url = m_item.recommend_answer;
    if (!cache || !cache->contains(url)) {
        downloadLater();
        return;
    }
    QPixmap loaded;
    if (!loaded.load(cache->filePath(url))) {
        downloadLater();
        return;
    }
    m_picture = loaded;
    const QSize box = ui->label->size();
    const QPixmap scaled = loaded.scaledToWidth(qMax(1, box.width()), Qt::SmoothTransformation);
    QImage canvas(box, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const int top = scaled.height() < box.height() ? (box.height() - scaled.height()) / 2 : 0;
    painter.drawPixmap(0, top, scaled, 0, 0, scaled.width(), qMin(scaled.height(), box.height()));
    painter.end();
    ui->label->setPixmap(QPixmap::fromImage(canvas));
}

void QuestionRecommendItemForm::downloadImage()
{
    const QUrl url(m_item.recommend_answer);
    FileCache *cache = FileCache::instance();
    if (!url.isValid() || url.isEmpty() || !cache)
        return;
    const QString path = cache->preparePath(m_item.recommend_answer);
    if (path.isEmpty())
        return;
    m_downloader->setFilePath(path);
    m_downloader->setUrl(m_item.recommend_answer);
    m_downloader->start();
}

void QuestionRecommendItemForm::onDownloadFinished(bool ok, QString)
{
    const QString path = m_downloader->filePath();
    if (!ok) {
        if (QFile::exists(path))
            QFile::remove(path);
        return;
    }
    QPixmap loaded;
    if (!loaded.load(path))
        return;
    m_picture = loaded;
    ui->label->setPixmap(loaded.scaled(ui->label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void QuestionRecommendItemForm::enterEvent(QEvent *event)
{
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
    LogsHelper().log(QVariantMap{{QStringLiteral("type"), QStringLiteral("clicked")},
                                 {QStringLiteral("name"), QStringLiteral("recommendItem")},
                                 {QStringLiteral("cur_question_id"), m_item.id}},
                     LogsHelper::OperationLog, QStringLiteral("QuestionDetail"), this);
    emit hideImage();
    emit showRecommendChat(m_item);
}
