/*
 * The row widget of one chat message: it places the two heads by speaker and view mode, builds the
 * bubble for the message's content type, fits the time label and a text bubble to the row's width,
 * and turns bubble presses, tick changes and a revoke chosen from a menu into signals. Heads come
 * from a shared pixmap cache keyed by URL; a head not cached yet shows the blank one while the row
 * waits for the loader's signals, then places the heads again. fitWidth() works on the bubble and
 * time that setMessage() set, so it comes after it.
 */
#include "QuestionChatItemForm.h"
#include "ui_QuestionChatItemForm.h"

#include "PictureLoader.h"
#include "LogsHelper.h"
#include "QuestionChatAudioForm.h"
#include "QuestionChatReferForm.h"
#include "QuestionChatTextForm.h"
#include "QuestionChatVideoForm.h"
#include "WidgetSupport.h"

#include <QBitmap>
#include <QBoxLayout>
#include <QDebug>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmapCache>

namespace {

// The blank head is cached like a sender's head, under the key of an empty URL.
const char kTeacherHead[] = ":/question/question/teacher_head_pic.png";
const char kStudentHead[] = ":/question/question/stu_head_pic.png";
const char kBlankHead[] = ":/question/question/question_blank_head.png";

// A head that keeps 60×60 whatever the row's width.
void setFixedHead(QLabel *label, const QPixmap &pixmap)
{
    label->setPixmap(pixmap);
    label->setFixedSize(60, 60);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->show();
}

// Empties the label into a stretching spacer, 60 px high, that pushes the bubble column towards
// the other side.
void setSpacerHead(QLabel *label)
{
    label->setPixmap(QPixmap());
    label->setMinimumSize(60, 60);
    label->setMaximumSize(10000, 60);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->show();
}

} // namespace

QuestionChatItemForm::QuestionChatItemForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatItemForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->label});
    // Static, so the mask is read once and shared by every row; both head labels are clipped by
    // it.
    static const QBitmap mask = QPixmap(QStringLiteral(":/question/question/question_head_mask.png")).mask();
    ui->labelLeftHeadImage->setMask(mask);
    ui->labelRightHeadImage->setMask(mask);
    connect(ui->checkBox, &QCheckBox::stateChanged, this, &QuestionChatItemForm::onCheckBoxStateChanged);
}

QuestionChatItemForm::~QuestionChatItemForm()
{
    // A row deleted while its head is still awaited cancels that request for its 60 px box.
    if (!m_awaitedAvatar.isEmpty())
        PictureLoader::instance()->cancel(m_awaitedAvatar, avatarBox());
    delete ui;
}

QString QuestionChatItemForm::timeText(const QString &ctimeFormat)
{
    // For example "YYYY-MM-DD hh:mm" becomes "YYYY/MM/DD hh:mm"; fitTime() relies on the slashes
    // to shorten the date.
    QString text = ctimeFormat;
    return text.replace(QLatin1Char('-'), QLatin1Char('/'));
}

void QuestionChatItemForm::setMessage(const QuestionChatMsgItem &message, int viewMode)
{
    m_message = message;
    m_viewMode = viewMode;
    // Tick boxes show only in view mode 2, the mode in which messages are selected.
    ui->checkBox->setVisible(viewMode == 2);
    placeAvatars();
    // Types 1, 2, 3 and 6 get a bubble; any other type leaves m_bubble unset, so the row shows
    // only its time and heads.
    switch (message.content_type) {
    case 1:
        m_bubble = new QuestionChatTextForm(message, ui->widgetMsgContent);
        break;
    case 2: {
        auto *audio = new QuestionChatAudioForm(message, ui->widgetMsgContent);
        connect(audio, &QuestionChatAudioForm::audioBtnPlayClicked, this, &QuestionChatItemForm::onAudioBtnPlayClicked);
        m_bubble = audio;
        break;
    }
    case 3: {
        auto *video = new QuestionChatVideoForm(message, ui->widgetMsgContent);
        connect(video, &QuestionChatVideoForm::videoBtnPlayClicked, this, &QuestionChatItemForm::onVideoBtnPlayClicked);
        m_bubble = video;
        break;
    }
    case 6: {
        auto *refer = new QuestionChatReferForm(message, ui->widgetMsgContent);
        connect(refer, &QuestionChatReferForm::showReferMsg, this, &QuestionChatItemForm::showReferMsg);
        m_bubble = refer;
        break;
    }
    default:
        break;
    }
    // The teacher (talker_type 1) sits on the right except in view mode 3, the same rule
    // placeAvatars() follows.
    const bool onRight = message.talker_type == 1 && viewMode != 3;
    const Qt::Alignment side = onRight ? Qt::AlignRight : Qt::AlignLeft;
    if (m_bubble) {
        ui->widgetMsgContent->layout()->addWidget(m_bubble);
        ui->widgetMsgContent->layout()->setAlignment(m_bubble, side);
        // The form takes the bubble's size now, so a height read before the row is shown already
        // counts it.
        adjustSize();
    }
    ui->label->setAlignment(side | Qt::AlignVCenter);
    ui->label->setText(timeText(message.ctime_format));
}

// Room left for the bubble: the row width less the margins, two 60 px heads, two spacings and the
// tick box when shown, never below 40. Example: width 600, margins 9 and 9, spacing 6, no tick
// box: 600 − 18 − 120 − 12 = 450.
int QuestionChatItemForm::bubbleRoom(int rowWidth) const
{
    const QMargins margins = layout()->contentsMargins();
    auto *box = qobject_cast<QBoxLayout *>(layout());
    const int spacing = box ? qMax(0, box->spacing()) : 6;
    int room = rowWidth - margins.left() - margins.right() - 2 * 60 - 2 * spacing;
    // isHidden(), not isVisible(): a row not shown yet would count as invisible and its tick box
    // would be left out.
    if (!ui->checkBox->isHidden())
        room -= ui->checkBox->sizeHint().width() + spacing;
    return qMax(40, room);
}

void QuestionChatItemForm::fitWidth(int rowWidth)
{
    // Only a text bubble wraps, so only it takes a width limit, before the layout is asked for its
    // size again.
    if (auto *text = qobject_cast<QuestionChatTextForm *>(m_bubble)) {
        text->setWidthLimit(bubbleRoom(rowWidth));
        ui->widgetMsgContent->updateGeometry();
    }
    fitTime(bubbleRoom(rowWidth));
    adjustSize();
    // The width is forced to the row's, the height is the layout's; the chat reads height() as the
    // row's height.
    resize(rowWidth, height());
}

void QuestionChatItemForm::fitTime(int room)
{
    // The time over the bubble: whole where it fits, else without its year,
    // else the time of day alone; the whole is its tip and its name.
    const QString whole = timeText(m_message.ctime_format);
    const QString date = whole.section(QLatin1Char(' '), 0, 0);
    const QString clock = whole.section(QLatin1Char(' '), 1).trimmed();
    // Choices run widest first: "YYYY/MM/DD hh:mm", "MM/DD hh:mm", "hh:mm"; the shorter two exist
    // only when the date has two slashes and a time of day follows.
    QStringList choices{whole};
    if (!clock.isEmpty() && date.count(QLatin1Char('/')) == 2)
        choices << date.section(QLatin1Char('/'), 1) + QLatin1Char(' ') + clock << clock;
    const QFontMetrics metrics(ui->label->font());
    // When none fits, the shortest is shown anyway.
    QString shown = choices.last();
    for (const QString &choice : choices) {
        if (metrics.horizontalAdvance(choice) + 2 * ui->label->margin() <= room) {
            shown = choice;
            break;
        }
    }
    ui->label->setText(shown);
    ui->label->setToolTip(shown == whole ? QString() : whole);
    ui->label->setAccessibleName(shown == whole ? QString() : whole);
    // the label never widens the row past its width
    ui->label->setMinimumWidth(qMin(metrics.horizontalAdvance(shown) + 2 * ui->label->margin(), room));
}

void QuestionChatItemForm::placeAvatars()
{
    QLabel *left = ui->labelLeftHeadImage;
    QLabel *right = ui->labelRightHeadImage;
    if (m_message.talker_type == 1) {
        if (m_viewMode == 3) {
            setFixedHead(left, QPixmap(QString::fromLatin1(kTeacherHead)));
            setSpacerHead(right);
        } else {
            setSpacerHead(left);
            // Only view mode 2 sets the teacher's picture on the right; the label keeps a fixed 60
            // px size in the other modes too.
            if (m_viewMode == 2)
                right->setPixmap(QPixmap(QString::fromLatin1(kTeacherHead)));
            right->setFixedSize(60, 60);
            right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            right->show();
        }
        return;
    }
    // Students in view modes other than 1 get the fixed student head; everyone else gets the
    // sender's own picture.
    if (m_message.talker_type == 2 && m_viewMode != 1)
        setFixedHead(left, QPixmap(QString::fromLatin1(kStudentHead)));
    else
        setFixedHead(left, senderAvatar());
    setSpacerHead(right);
}

QPixmap QuestionChatItemForm::senderAvatar()
{
    // One picture per sender, downloaded and read at 60 px by the shared
    // loader off the GUI thread and shared by all the sender's rows; the
    // blank head until then.
    const QString url = m_message.img_head_url;
    QPixmap head;
    if (PictureLoader::canFetch(url)) {
        // A head read before for this URL, by any row, is used at once.
        if (QPixmapCache::find(avatarKey(url), &head))
            return head;
        // The loader may hand the picture over at once; a null pixmap means it is still being
        // read.
        head = PictureLoader::instance()->request(url, avatarBox());
        if (!head.isNull())
            return keepAvatar(url, head);
        m_awaitedAvatar = url;
        PictureLoader *loader = PictureLoader::instance();
        // UniqueConnection: placeAvatars() can run again while the row waits, and the row must not
        // be connected twice.
        connect(loader, &PictureLoader::pictureReady, this, &QuestionChatItemForm::onAvatarRead, Qt::UniqueConnection);
        connect(loader, &PictureLoader::pictureFailed, this, &QuestionChatItemForm::onAvatarFailed, Qt::UniqueConnection);
    }
    // While the head is awaited, or the URL cannot be fetched, the blank head is shown; it too is
    // read once and cached.
    const QString blank = avatarKey(QString());
    if (QPixmapCache::find(blank, &head))
        return head;
    head.load(QString::fromLatin1(kBlankHead));
    return keepAvatar(QString(), head);
}

QSize QuestionChatItemForm::avatarBox()
{
    return QSize(60, 60);
}

QString QuestionChatItemForm::avatarKey(const QString &url)
{
    return QStringLiteral("chat-avatar:") + url;
}

QPixmap QuestionChatItemForm::keepAvatar(const QString &url, const QPixmap &picture)
{
    // the loader reads a smaller picture at its own size: the head is 60 px
    const QPixmap head = picture.size() == avatarBox()
                             ? picture
                             : picture.scaled(avatarBox(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(avatarKey(url), head);
    return head;
}

void QuestionChatItemForm::stopWaitingForAvatar()
{
    m_awaitedAvatar.clear();
    PictureLoader *loader = PictureLoader::instance();
    disconnect(loader, &PictureLoader::pictureReady, this, &QuestionChatItemForm::onAvatarRead);
    disconnect(loader, &PictureLoader::pictureFailed, this, &QuestionChatItemForm::onAvatarFailed);
}

// The loader's signals reach every waiting row; a row takes only its own URL at its own box size.
// It then places the heads again, so senderAvatar() asks the cache and the loader anew; the
// picture passed here goes unused.
void QuestionChatItemForm::onAvatarRead(const QString &url, const QSize &box, const QPixmap &picture)
{
    if (url != m_awaitedAvatar || box != avatarBox())
        return;
    stopWaitingForAvatar();
    if (m_message.img_head_url == url)
        placeAvatars();
    Q_UNUSED(picture)
}

void QuestionChatItemForm::onAvatarFailed(const QString &url, const QSize &box)
{
    // On failure the row stops waiting and keeps the blank head.
    if (url == m_awaitedAvatar && box == avatarBox())
        stopWaitingForAvatar();
}

QMenu *QuestionChatItemForm::menu()
{
    // Made on first use: a chat holds many rows and few are ever revoked.
    if (!m_menu) {
        m_menu = new QMenu(this);
        QAction *revoke = m_menu->addAction(QStringLiteral("撤回"));
        // The key marks the revoke action for mousePressEvent().
        revoke->setProperty("key", 1);
    }
    return m_menu;
}

QuestionChatAudioForm *QuestionChatItemForm::audio() const
{
    return qobject_cast<QuestionChatAudioForm *>(m_bubble);
}

bool QuestionChatItemForm::isChecked() const
{
    return ui->checkBox->isChecked();
}

void QuestionChatItemForm::setChecked(bool checked)
{
    ui->checkBox->setChecked(checked);
}

bool QuestionChatItemForm::isPlaying() const
{
    // Only voice bubbles play; a video row always reports not playing.
    return audio() && audio()->isPlaying();
}

void QuestionChatItemForm::setPlaying(bool playing)
{
    if (audio())
        audio()->setPlaying(playing);
}

void QuestionChatItemForm::setRemaining(qint64 ms)
{
    qDebug() << "QuestionChatAudioForm setLabelPosition:" << ms;
    if (audio())
        audio()->setTime(ms);
}

void QuestionChatItemForm::showDuration()
{
    if (audio())
        audio()->showDuration();
}

void QuestionChatItemForm::onAudioBtnPlayClicked(QString url)
{
    qDebug() << "onAudioBtnPlayClicked";
    // Type 0 is voice, 1 video; the chat fetches a voice file but hands a video URL straight to
    // the player.
    emit btnPlayClicked(0, url);
}

void QuestionChatItemForm::onVideoBtnPlayClicked(QString url)
{
    emit btnPlayClicked(1, url);
}

void QuestionChatItemForm::onCheckBoxStateChanged(int state)
{
    emit checkBoxStateChanged(state);
    // Every change is passed on, but only a tick is logged.
    if (state == Qt::Checked) {
        LogsHelper().log(QVariantMap{{QStringLiteral("wid"), 5026},
                                     {QStringLiteral("name"), QStringLiteral("recommendItem")},
                                     {QStringLiteral("type"), QStringLiteral("checked")},
                                     {QStringLiteral("checkedmsg"), m_message.content_type}},
                         LogsHelper::OperationLog, QStringLiteral("QuestionDetail"), this);
    }
}

void QuestionChatItemForm::mousePressEvent(QMouseEvent *event)
{
    // Presses are handled here only in view mode 1; the other modes pass them on unchanged.
    if (m_viewMode != 1) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted, so the press goes no further; a left press, or any press on a message that is not
    // the teacher's, ends here.
    event->accept();
    if (event->button() == Qt::LeftButton || m_message.talker_type != 1)
        return;
    // The menu opens only for a press inside the bubble area.
    const QRect area(ui->widgetMsgContent->mapTo(this, QPoint(0, 0)), ui->widgetMsgContent->size());
    if (!area.contains(event->pos()))
        return;
    // exec() blocks until the menu closes; a null action means nothing was chosen.
    QAction *chosen = menu()->exec(event->globalPos());
    if (chosen && chosen->property("key").toInt() == 1)
        emit revokeMessage();
}
