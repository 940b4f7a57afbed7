/*
 * Shows the question's matched answer picture in the detail form, along with its reference link,
 * its delete button and the recommendation and reference chat popups. The picture is read by the
 * shared PictureLoader at the width it will be shown at. The pending read is tracked by
 * m_requestedUrl and m_requestedBox, so only its reply is used, and it is cancelled when the
 * picture changes or this object goes. Resize events of the scroll area, its viewport and the form
 * refit the picture: its width follows the area, and its height is capped relative to the visible
 * form. The recommendation popup opens only after the recommend list has loaded, which supplies
 * its mark state.
 */
#include "QuestionMatchedAnswer.h"
#include "ui_QuestionDetailForm.h"

#include "NetQuestionHelper.h"
#include "PictureLoader.h"
#include "PopupPlacement.h"
#include "QuestionJson.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecommendForm.h"
#include "StyledMessageBox.h"
#include "SystemBrowser.h"
#include "WaitingDialog.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

namespace {

const char kFirstAnswerTip[] = "此题是第一次被解答哦，辛苦老师录制标准答案，谢谢!";
const char kAnswerDeleted[] = "该题解析已被删除";
// The matched answer's area as designed, for a tip text.
const int kAnswerAreaMinHeight = 100;
const int kAnswerAreaMaxHeight = 180;
// The narrowest the picture is first read at, before its area is laid out.
const int kAnswerAreaMinWidth = 320;
// What the chat keeps at least beside a tall answer picture.
const int kChatRoom = 150;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The three event filters make any resize of the area, its viewport or the form go through
// fitAnswerPicture.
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
    PictureLoader *loader = PictureLoader::instance();
    connect(loader, &PictureLoader::pictureReady, this, &QuestionMatchedAnswer::onAnswerPictureReady);
    connect(loader, &PictureLoader::pictureFailed, this, &QuestionMatchedAnswer::onAnswerPictureFailed);
}

// A read still pending is cancelled so its reply has no receiver to reach, and the recommend
// entries, owned here, are deleted.
QuestionMatchedAnswer::~QuestionMatchedAnswer()
{
    if (m_requestedBox.isValid())
        PictureLoader::instance()->cancel(m_requestedUrl, m_requestedBox);
    clearRecommendList();
}

// The entries were made with new in onGetMarkInfoFinished and are owned by this list.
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

// Clearing the picture also drops its URL and any pending read, so a late reply cannot bring the
// deleted answer back.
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

// Four cases: hidden by the server shows the deleted state; a picture alone hides the reference
// button; a reference alone shows a tip text instead of a picture; with neither, both buttons hide
// behind a tip. With both, the picture shows and the reference button stays.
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

// The same URL already read is only refitted. A new one starts with its natural width unknown (the
// maximum), and is read at no less than 320 pixels, so an area 250 wide still asks for width 320.
void QuestionMatchedAnswer::showAnswerPicture()
{
    // Read by the shared loader at the width it is shown at, off the GUI
    // thread: a camera photo is never decoded whole here.
    const QString url = m_question.recommend_answer;
    if (url == m_pictureUrl && !m_answerPicture.isNull()) {
        fitAnswerPicture();
        return;
    }
    setAnswerPicture(QPixmap());
    m_pictureUrl = url;
    m_naturalWidth = QWIDGETSIZE_MAX;
    requestAnswerPicture(qMax(ui->scrollArea->width(), kAnswerAreaMinWidth));
}

// Any earlier read is cancelled first, since only one is tracked. A picture the loader has at hand
// comes back at once and is shown now; otherwise the URL and box are kept to match the later
// pictureReady.
void QuestionMatchedAnswer::requestAnswerPicture(int width)
{
    PictureLoader *loader = PictureLoader::instance();
    if (m_requestedBox.isValid())
        loader->cancel(m_requestedUrl, m_requestedBox);
    m_requestedBox = QSize();
    m_requestedUrl.clear();
    if (!PictureLoader::canFetch(m_pictureUrl))
        return;
    const QSize box(width, 0);
    const QPixmap picture = loader->request(m_pictureUrl, box);
    if (!picture.isNull()) {
        showReadPicture(box, picture);
        return;
    }
    m_requestedUrl = m_pictureUrl;
    m_requestedBox = box;
}

// Only the reply to the read still pending counts; a late one for an older width or URL is
// dropped. It is shown only if its URL is still the one wanted.
void QuestionMatchedAnswer::onAnswerPictureReady(const QString &url, const QSize &box, const QPixmap &picture)
{
    if (!m_requestedBox.isValid() || url != m_requestedUrl || box != m_requestedBox)
        return;
    m_requestedBox = QSize();
    m_requestedUrl.clear();
    if (url == m_pictureUrl)
        showReadPicture(box, picture);
}

// The box width is what was asked for. Asking for 600 and getting 400 fixes the natural width at
// 400, so later fits never stretch the picture past it or ask for a wider read.
void QuestionMatchedAnswer::showReadPicture(const QSize &box, const QPixmap &picture)
{
    // read narrower than asked: that is the picture's own width
    if (picture.width() < box.width())
        m_naturalWidth = picture.width();
    setAnswerPicture(picture);
    ui->btnDelAnswer->show();
}

// A failed read only ends the pending request; the picture on show stays.
void QuestionMatchedAnswer::onAnswerPictureFailed(const QString &url, const QSize &box)
{
    if (url == m_requestedUrl && box == m_requestedBox)
        m_requestedBox = QSize();
}

// Resetting m_fittedWidth forces a rescale on the next fit even at an unchanged width. A null
// picture also forgets its URL and pending read, and clears the label.
void QuestionMatchedAnswer::setAnswerPicture(const QPixmap &picture)
{
    m_answerPicture = picture;
    m_fittedWidth = -1;
    if (picture.isNull()) {
        m_pictureUrl.clear();
        if (m_requestedBox.isValid())
            PictureLoader::instance()->cancel(m_requestedUrl, m_requestedBox);
        m_requestedBox = QSize();
        ui->labelAnswer->setPixmap(QPixmap());
    }
    fitAnswerPicture();
}

// Example: the visible height is 800 and the rest of the form needs 300, so the limit is max(100,
// min(400, 800-300-150)) = 350. A 1000x2000 picture in an area 400 wide would be 800 tall, over
// the limit. It is therefore fitted beside the scroll bar, at 400 minus the bar width, and the
// area is held at 350.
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
    // The nearest enclosing scroll area's viewport is what is seen of the form; without one, the
    // form's own height is used.
    for (QWidget *w = m_form->parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<QScrollArea *>(w)) {
            seen = outer->viewport()->height();
            break;
        }
    }
    // The form's minimum height without this area's current minimum is what the other widgets
    // need.
    const int others = m_form->minimumSizeHint().height() - area->minimumHeight();
    const int limit = qMax(kAnswerAreaMinHeight, qMin(seen / 2, seen - others - kChatRoom));
    // the height of the picture at a width, from the picture at hand
    const auto heightAt = [this](int width) {
        // The product is taken in 64 bits so large pictures cannot overflow, and the result is at
        // least 1.
        return qMax(1, int(qint64(m_answerPicture.height()) * width / m_answerPicture.width()));
    };
    int width = qMax(1, qMin(area->width(), m_naturalWidth));
    if (heightAt(width) > limit) {
        // taller than its room: it scrolls, beside its scroll bar
        const int room = area->verticalScrollBar()->isVisible()
                             ? area->viewport()->width()
                             : area->width() - area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
        width = qMax(1, qMin(room, m_naturalWidth));
    }
    const int areaHeight = qMin(heightAt(width), limit);
    area->setMinimumHeight(areaHeight);
    area->setMaximumHeight(areaHeight);
    // Rescaling happens only when the width changes, so repeated resize events at one width cost
    // nothing.
    if (width == m_fittedWidth)
        return;
    m_fittedWidth = width;
    // scaled once per width from the picture at hand, which is no larger
    // than its area has been; a wider one is read when the area grew
    ui->labelAnswer->setPixmap(m_answerPicture.width() == width
                                   ? m_answerPicture
                                   : m_answerPicture.scaledToWidth(width, Qt::SmoothTransformation));
    // A read is asked for when the area is wider than the picture at hand, unless one at that
    // width is already pending. After a too-narrow read, the natural width caps the width, so this
    // asks no more.
    if (width > m_answerPicture.width() && !m_pictureUrl.isEmpty()
        && m_requestedBox != QSize(width, 0))
        requestAnswerPicture(width);
}

// The event is passed on unchanged; this filter only watches resizes.
bool QuestionMatchedAnswer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize
        && (watched == ui->scrollArea || watched == ui->scrollArea->viewport() || watched == m_form))
        fitAnswerPicture();
    return QObject::eventFilter(watched, event);
}

// A strict parse is used, and the address needs a host and an http or https scheme. A file URL
// with no host, or a custom scheme, is refused.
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
        SystemBrowser::open(QUrl(m_question.xueba_answer));
}

// Id -1 is the state with no question, which has nothing to delete. UniqueConnection keeps two
// quick deletions from running the reply slot twice.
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

// The slot is connected only while a deletion is under way and disconnects itself first.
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

// The popup's right edge is set 5 pixels left of widgetRight, `top` pixels below its top.
// PopupPlacement then moves it there relative to widgetRight.
void QuestionMatchedAnswer::placePopup(QWidget *popup, int top)
{
    const QPoint right = ui->widgetRight->mapToGlobal(QPoint(0, 0));
    PopupPlacement::moveNextTo(popup, QPoint(right.x() - popup->width() - 5, right.y() + top), ui->widgetRight);
    popup->show();
}

// The chat opens only after the recommend list of the question on show has loaded, since that list
// carries the chosen entry's mark state.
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

// At most `total` entries are read, and never more than the array holds. The mark state comes from
// the last entry with the chosen id; if none matches, the values from the previous opening stay.
// Any earlier popup is deleted and replaced.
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

// Each reference opens a fresh popup in place of the last one, placed below the recommend widget.
void QuestionMatchedAnswer::onShowReferMsg(QuestionChatMsgItem message)
{
    delete m_referChat;
    m_referChat = new QuestionRecommendChatForm(QuestionRecommendChatForm::ReferenceType, m_form);
    emit referChatOpened(m_referChat);
    m_referChat->showReference(message);
    placePopup(m_referChat, ui->widgetRecommend->height());
}
