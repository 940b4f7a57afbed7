#ifndef QUESTIONCARDDELEGATE_H
#define QUESTIONCARDDELEGATE_H

#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QStyledItemDelegate>

class PictureLoader;
class QAbstractItemView;

// Paints the question cards of a question list: the question's picture,
// "问题 <id>", the student, the time, a tag when the question comes with an
// answer and a mark for its state; the current row's card is marked. What a
// card shows comes from its row's item (the roles below): a row holds no
// widget of its own.
//
// The pictures come from the shared picture loader at the size the card
// shows them: asked for when a row is painted (or comes near the view),
// kept here by URL with the size they were read at, and the row repainted
// when one comes (only the picture's place is painted again). A picture that
// could not be had is asked for again by retryFailed().
//
// Where a card's texts stand and how the student's name fits are kept per
// row until the row's texts or the card's width change, and the texts as
// painted (pixels on the card's background) until they, the width or
// whether the card is current change: a card painted again neither
// measures nor draws its texts again.
class QuestionCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TimeRole,
        PictureRole,
        // true: the tag "有解析" shows.
        AnswerTagRole,
        // The state marks (resource paths; empty for none) of the card when
        // not current and when current.
        MarkRole,
        CurrentMarkRole,
    };

    // Where the parts of a card stand, in the view's viewport.
    struct Layout
    {
        QRect card;
        QRect picture;
        QRect id;
        QRect name;
        QRect tag;
        QRect time;
        QRect mark;
        // The student's name as it fits its place.
        QString shownName;
    };

    static constexpr int rowHeight = 180;
    static constexpr int cardHeight = 170;
    // Pictures kept here at most (those of rows on their way are kept too).
    static constexpr int pictureLimit = 48;

    explicit QuestionCardDelegate(QAbstractItemView *view);
    ~QuestionCardDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // Watches the view's viewport for the part of it each paint covers.
    bool eventFilter(QObject *watched, QEvent *event) override;

    Layout layoutOf(const QModelIndex &index) const;
    // What the card shows as its tool tip at a point of the viewport.
    QString toolTipAt(const QModelIndex &index, const QPoint &pos) const;
    // The state mark the card shows now.
    QString markOf(const QModelIndex &index) const;
    bool isCurrent(const QModelIndex &index) const;

    // The size the row's picture is asked for at (pixels of the screen).
    QSize pictureBox(const QModelIndex &index) const;
    // The size a picture shown in a place of this size is asked for at.
    static QSize boxFor(QSize size, qreal devicePixelRatio);
    // The picture the row shows; null while it has none.
    QPixmap picture(const QModelIndex &index) const;
    bool pictureComing(const QModelIndex &index) const;
    int keptCount() const { return m_pictures.size(); }
    int comingCount() const;

    // Asks for the row's picture unless it is here or on its way.
    void fetch(const QModelIndex &index);
    // Withdraws the pictures on their way whose URL is not among these.
    void keepComingOnly(const QStringList &urls);
    // Pictures that could not be had are asked for again: at once for these
    // URLs, for the others when their rows are painted.
    void retryFailed(const QStringList &urls);

private:
    // Where a card's texts stand, from the card's top left, and what they say.
    struct Texts
    {
        int width = -1;
        int id = 0;
        QString name;
        bool tagged = false;
        QRect idRect;
        QRect nameRect;
        QRect tagRect;
        QRect timeRect;
        int textTop = 0;
        QString shownName;
    };

    const Texts &textsOf(const QModelIndex &index, int cardWidth) const;
    void paintTexts(QPainter *painter, const Layout &parts, const QModelIndex &index, bool current) const;
    void drawTexts(QPainter *painter, const Layout &parts, const QModelIndex &index) const;

    struct Picture
    {
        QSize box;
        QPixmap pixmap;
        // The pixmap scaled to the place it was last painted in.
        QPixmap scaled;
        bool coming = false;
        bool failed = false;
        // A larger box asked for while a smaller picture shows.
        QSize comingBox;
    };

    void fetch(const QModelIndex &index, const QSize &box);
    // The box a picture shown at this size is asked for at.
    QSize boxOf(QSize size) const;
    void ask(const QString &url, const QSize &box);
    void onPictureReady(const QString &url, const QSize &box, const QPixmap &pixmap);
    void onPictureFailed(const QString &url, const QSize &box);
    void repaintRowsOf(const QString &url);
    void touch(const QString &url);
    void trim();
    // The height of a card's first text line (the number, the name, the tag).
    int firstLineHeight(bool tagged) const;
    // Where the texts start below a card's top.
    int textTop(bool tagged) const;
    QRect cardOf(const QModelIndex &index) const;
    QRect pictureRectOf(const QRect &card, bool tagged) const;

    QAbstractItemView *m_view;
    QObject *m_viewport;
    // The part of the viewport the paint going on covers.
    QRegion m_exposed;
    // The cards' texts by row id.
    mutable QHash<int, Texts> m_texts;
    // The cards' texts as painted, by row id, with what they were painted from.
    mutable QHash<int, QPair<QString, QPixmap>> m_textPixels;
    QPointer<PictureLoader> m_loader;
    QFont m_textFont;
    QFont m_idFont;
    QFont m_tagFont;
    int m_textHeight = 0;
    int m_idHeight = 0;
    int m_tagHeight = 0;
    mutable QHash<QString, Picture> m_pictures;
    // URLs by their last use, the oldest first.
    mutable QList<QString> m_used;
};

#endif // QUESTIONCARDDELEGATE_H
