#include "QuestionMatchedAnswer.h"
#include "ui_QuestionDetailForm.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "NetQuestionHelper.h"
#include "PopupPlacement.h"
#include "QuestionJson.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecommendForm.h"
#include "StyledMessageBox.h"
#include "WaitingDialog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

const char kFirstAnswerTip[] = "此题是第一次被解答哦，辛苦老师录制标准答案，谢谢!";
const char kAnswerDeleted[] = "该题解析已被删除";
// The matched answer's area as designed, for a tip text.
const int kAnswerAreaMinHeight = 100;
const int kAnswerAreaMaxHeight = 180;
// What the chat keeps at least beside a tall answer picture.
const int kChatRoom = 150;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

QuestionMatchedAnswer::QuestionMatchedAnswer(Ui::QuestionDetailForm *ui, const QuestionItem &question, QWidget *form)
    : QObject(form)
    , ui(ui)
    , m_question(question)
    , m_form(form)
{
    connect(ui->widgetRecommend, &QuestionRecommendForm::showRecommendChat, this, &QuestionMatchedAnswer::onShowRecommendChat);
    connect(ui->btnReference, &QPushButton::clicked, this, &QuestionMatchedAnswer::onReferenceClicked);
    connect(ui->btnDelAnswer, &QPushButton::clicked, this, &QuestionMatchedAnswer::onDeleteAnswerClicked);
    // the picture is fitted to the width: it never scrolls sideways
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // and a tip wraps within it
    ui->labelAnswer->setWordWrap(true);
    // the picture follows the width of its area and the height of the form
    ui->scrollArea->installEventFilter(this);
    ui->scrollArea->viewport()->installEventFilter(this);
    form->installEventFilter(this);
}

QuestionMatchedAnswer::~QuestionMatchedAnswer()
{
    clearRecommendList();
}

void QuestionMatchedAnswer::clearRecommendList()
{
    qDeleteAll(m_recommendList);
    m_recommendList.clear();
}

void QuestionMatchedAnswer::hidePopups()
{
    if (m_recommendChat)
        m_recommendChat->hide();
    if (m_referChat)
        m_referChat->hide();
}

void QuestionMatchedAnswer::reloadRecommendations()
{
    ui->widgetRecommend->setQuestion(m_question);
    ui->widgetRecommend->loadRecommendAnswers();
}

void QuestionMatchedAnswer::showDeleted()
{
    setAnswerPicture(QPixmap());
    ui->labelDelTips->setText(u(kAnswerDeleted));
    ui->labelDelTips->show();
    ui->labelAnswer->hide();
    ui->btnReference->hide();
    ui->btnDelAnswer->hide();
    ui->widgetRecommend->showHint(u(kFirstAnswerTip));
}

void QuestionMatchedAnswer::rebuildRecommendedAnswer()
{
    ui->widgetAnswer->show();
    const QuestionItem &q = m_question;
    if (q.is_show_xueba == 0) {
        showDeleted();
        return;
    }
    ui->labelDelTips->hide();
    ui->labelAnswer->show();
    ui->btnDelAnswer->show();
    if (!q.recommend_answer.isEmpty()) {
        showAnswerPicture();
        if (q.xueba_answer.isEmpty())
            ui->btnReference->hide();
        ui->widgetRecommend->showHint(QString());
    }
    if (!q.xueba_answer.isEmpty()) {
        ui->btnReference->show();
        if (q.recommend_answer.isEmpty()) {
            setAnswerPicture(QPixmap());
            ui->labelAnswer->setText(u("    暂时没有匹配到解析，请刷新列表试试或查看题库解析"));
            ui->widgetRecommend->showHint(u(kFirstAnswerTip));
        }
    }
    if (q.recommend_answer.isEmpty() && q.xueba_answer.isEmpty()) {
        setAnswerPicture(QPixmap());
        ui->labelAnswer->setText(u("    暂时没有匹配到解析，请刷新列表试试"));
        ui->btnReference->hide();
        ui->btnDelAnswer->hide();
    }
}

void QuestionMatchedAnswer::showAnswerPicture()
{
    FileCache *cache = FileCache::instance();
    QPixmap picture;
    if (cache->contains(m_question.recommend_answer) && picture.load(cache->filePath(m_question.recommend_answer))) {
        setAnswerPicture(picture);
        return;
    }
    setAnswerPicture(QPixmap());
    QTimer::singleShot(200, this, &QuestionMatchedAnswer::loadAnswerImage);
}

void QuestionMatchedAnswer::setAnswerPicture(const QPixmap &picture)
{
    m_answerPicture = picture;
    m_fittedWidth = -1;
    if (picture.isNull())
        ui->labelAnswer->setPixmap(QPixmap());
    fitAnswerPicture();
}

void QuestionMatchedAnswer::fitAnswerPicture()
{
    QScrollArea *area = ui->scrollArea;
    if (m_answerPicture.isNull()) {
        // a tip text: the area keeps its designed room
        area->setMinimumHeight(kAnswerAreaMinHeight);
        area->setMaximumHeight(kAnswerAreaMaxHeight);
        return;
    }
    // Up to half the detail form as far as it is seen, and never so tall
    // that the chat under it has no room left.
    int seen = m_form->height();
    for (QWidget *w = m_form->parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<QScrollArea *>(w)) {
            seen = outer->viewport()->height();
            break;
        }
    }
    const int others = m_form->minimumSizeHint().height() - area->minimumHeight();
    const int limit = qMax(kAnswerAreaMinHeight, qMin(seen / 2, seen - others - kChatRoom));
    // the picture at a width, scaled once per width
    const auto fitted = [this](int width) {
        const QPixmap current = ui->labelAnswer->pixmap(Qt::ReturnByValue);
        if (width == m_fittedWidth && !current.isNull())
            return current;
        return m_answerPicture.scaledToWidth(qMax(1, width), Qt::SmoothTransformation);
    };
    int width = qMin(area->width(), m_answerPicture.width());
    QPixmap shown = fitted(width);
    if (shown.height() > limit) {
        // taller than its room: it scrolls, beside its scroll bar
        const int room = area->verticalScrollBar()->isVisible()
                             ? area->viewport()->width()
                             : area->width() - area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
        width = qMin(room, m_answerPicture.width());
        if (width != shown.width())
            shown = fitted(width);
    }
    const int areaHeight = qMin(shown.height(), limit);
    area->setMinimumHeight(areaHeight);
    area->setMaximumHeight(areaHeight);
    if (width != m_fittedWidth) {
        m_fittedWidth = width;
        ui->labelAnswer->setPixmap(shown);
    }
}

bool QuestionMatchedAnswer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize
        && (watched == ui->scrollArea || watched == ui->scrollArea->viewport() || watched == m_form))
        fitAnswerPicture();
    return QObject::eventFilter(watched, event);
}

void QuestionMatchedAnswer::loadAnswerImage()
{
    const QString url = m_question.recommend_answer;
    if (!QUrl(url).isValid() || url.isEmpty())
        return;
    const QString path = FileCache::instance()->preparePath(url);
    qDebug() << "m_RecommendAnswer filepath...:" << path;
    if (path.isEmpty())
        return;
    auto *download = new FileDownloader(this);
    download->setUrl(url);
    download->setFilePath(path);
    connect(download, &FileDownloader::result, this, &QuestionMatchedAnswer::onLoadAnswerImage);
    download->start();
}

void QuestionMatchedAnswer::onLoadAnswerImage(bool ok, QString)
{
    auto *download = qobject_cast<FileDownloader *>(sender());
    if (!download)
        return;
    if (!ok) {
        if (QFile::exists(download->filePath()))
            QFile::remove(download->filePath());
    } else {
        QPixmap picture;
        if (picture.load(download->filePath()) && !picture.isNull()) {
            setAnswerPicture(picture);
            ui->btnDelAnswer->show();
        }
    }
    download->deleteLater();
}

bool QuestionMatchedAnswer::isBrowsableUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void QuestionMatchedAnswer::onReferenceClicked()
{
    // Only web addresses go to the system browser: the address comes from
    // the server and must not start local programs or open local files.
    if (isBrowsableUrl(m_question.xueba_answer))
        QDesktopServices::openUrl(QUrl(m_question.xueba_answer));
}

void QuestionMatchedAnswer::onDeleteAnswerClicked()
{
    if (m_question.id == -1)
        return;
    if (!StyledMessageBox::confirm(u("提示"), u("确定删除该题的解析吗？"), u("确定"), u("取消"), m_form))
        return;
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::delMatchAnswerFinished, this, &QuestionMatchedAnswer::onDelMatchAnswerFinished,
            Qt::UniqueConnection);
    net->delMatchAnswer(m_question.id);
}

void QuestionMatchedAnswer::onDelMatchAnswerFinished(bool ok, QJsonValue, QString error)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::delMatchAnswerFinished, this,
               &QuestionMatchedAnswer::onDelMatchAnswerFinished);
    if (!ok) {
        StyledMessageBox::showMessage(u("提示"), u("删除失败:") + error, 2, u("确定"), QString(),
                                      StyledMessageBox::LookNormal, m_form);
        return;
    }
    showDeleted();
}

void QuestionMatchedAnswer::placePopup(QWidget *popup, int top)
{
    const QPoint right = ui->widgetRight->mapToGlobal(QPoint(0, 0));
    PopupPlacement::moveNextTo(popup, QPoint(right.x() - popup->width() - 5, right.y() + top), ui->widgetRight);
    popup->show();
}

void QuestionMatchedAnswer::onShowRecommendChat(QuestionItem item)
{
    m_chosenRecommend = item;
    m_chosenRecommendCopy = item;
    m_recommendQuery = m_question;
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::loadRecommendAnswerListFinished, this, &QuestionMatchedAnswer::onGetMarkInfoFinished,
            Qt::UniqueConnection);
    net->loadRecommendAnswerList(m_recommendQuery, 3);
}

void QuestionMatchedAnswer::onGetMarkInfoFinished(bool ok, QJsonValue data, QString)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadRecommendAnswerListFinished, this,
               &QuestionMatchedAnswer::onGetMarkInfoFinished);
    if (!ok) {
        WaitingDialog::instance()->showTip(u("获取是否标记状态失败,请换一个图试试！"), false, 1000);
        return;
    }
    clearRecommendList();
    const QJsonObject reply = data.toObject();
    const QJsonArray entries = reply.value(QStringLiteral("data")).toArray();
    const int count = qMin(reply.value(QStringLiteral("total")).toInt(), entries.size());
    for (int i = 0; i < count; ++i)
        m_recommendList.append(new QuestionItem(questionFromJson(entries.at(i).toObject())));
    for (const QuestionItem *entry : qAsConst(m_recommendList)) {
        if (entry->id == m_chosenRecommendCopy.id) {
            m_markNum = entry->mark_num;
            m_isMark = entry->is_mark;
        }
    }
    delete m_recommendChat;
    m_recommendChat = new QuestionRecommendChatForm(QuestionRecommendChatForm::RecommendType, m_form);
    emit recommendChatOpened(m_recommendChat);
    connect(m_recommendChat, &QuestionRecommendChatForm::messageSent, this, &QuestionMatchedAnswer::messageSent);
    connect(m_recommendChat, &QuestionRecommendChatForm::refreshMark, this, &QuestionMatchedAnswer::onReceiveRefreshMark);
    m_recommendChat->setItems(m_chosenRecommendCopy, m_question, m_markNum, m_isMark);
    placePopup(m_recommendChat, 28 - ui->labelRecommend->height());
}

void QuestionMatchedAnswer::onReceiveRefreshMark()
{
    reloadRecommendations();
}

void QuestionMatchedAnswer::onShowReferMsg(QuestionChatMsgItem message)
{
    delete m_referChat;
    m_referChat = new QuestionRecommendChatForm(QuestionRecommendChatForm::ReferenceType, m_form);
    emit referChatOpened(m_referChat);
    m_referChat->showReference(message);
    placePopup(m_referChat, ui->widgetRecommend->height());
}
