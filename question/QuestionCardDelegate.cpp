/*
 * Paints each question card of a list view straight from its row's item roles, and keeps three
 * caches so that repainting stays cheap. The first maps each row id to where its texts stand,
 * rebuilt when the width, tag or name changes. The second maps each row id to those texts rendered
 * as pixels, rebuilt when anything they were drawn from changes. The third maps each URL to its
 * picture, with an oldest-first list that trim() evicts by. paint() builds a Layout, asks the
 * shared PictureLoader for the picture at a stepped box size, and draws. A reply repaints only the
 * picture's place; the paint region recorded by eventFilter() then lets paint() skip the texts.
 */
#include "QuestionCardDelegate.h"

#include "PictureLoader.h"
#include "WidgetSupport.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QToolTip>
#include <QtMath>

namespace {
// Boxes grow in steps, so that a slightly wider card asks for no new picture.
const int kBoxStep = 64;
// The inner margin on every side of the card; the picture and the texts are placed inside it.
const int kPadding = 6;
const int kPictureGap = 4;
const int kLineGap = 2;
const int kColumnGap = 8;
// Room kept free right of the texts (the state mark's).
const int kTextRightRoom = 40;
// The mark is a square of this side set in the card's bottom right corner.
const int kMarkSide = 45;
const int kTagPadding = 4;
// The least room between the name and the tag (the name gives up width first).
const int kNameRoom = 10;
// Rows whose card texts' places are kept at most.
const int kTextsLimit = 256;
// Cards whose texts are kept as pixels at most (some 90 KB each).
const int kTextPixelsLimit = 48;
// Room kept around the texts' pixels (a glyph may reach out of its box).
const int kTextsPadding = 3;

// kCurrentBackground also fills the cached text pixels of the current card, so copied texts blend
// with the card under them.
const QColor kCardBackground(255, 255, 255);
const QColor kCardBorder(223, 228, 230);
const QColor kCurrentBackground(238, 247, 252);
const QColor kCurrentBorder(22, 155, 213);
const QColor kPictureBackground(247, 250, 251);
const QColor kIdColor(51, 51, 51);
const QColor kNameColor(78, 103, 112);
const QColor kTimeColor(153, 153, 153);
const QColor kTagBackground(50, 177, 108);
const QColor kTagColor(255, 255, 255);

// Shared by textsOf() for measuring the tag's width and drawTexts() for drawing it, so the
// measured box fits the drawn text.
QString tagText()
{
    return QStringLiteral("有解析");
}

QString idText(const QModelIndex &index)
{
    // Used both to measure the number's bounding box in textsOf() and to draw it, so both see the
    // same string.
    return QStringLiteral("问题 ") + QString::number(index.data(QuestionCardDelegate::IdRole).toInt());
}

// The state marks are a few small pictures shared by every card: read once.
QPixmap markPicture(const QString &path)
{
    // The prefix keeps these entries apart from others in the application-wide QPixmapCache.
    const QString key = QStringLiteral("QuestionCard:") + path;
    QPixmap pixmap;
    // A path that fails to load is not cached, so it is tried again on the next call; the null
    // pixmap returned has height 0.
    if (!QPixmapCache::find(key, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}
} // namespace

QuestionCardDelegate::QuestionCardDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_viewport(view->viewport())
{
    // The filter records each paint's region; paint() uses it to skip texts that are not exposed.
    m_viewport->installEventFilter(this);
    // The texts as the cards' style sheet had them.
    m_textFont = view->font();
    m_textFont.setFamily(QStringLiteral("微软雅黑"));
    m_idFont = m_textFont;
    m_idFont.setPointSizeF(12);
    m_tagFont = m_textFont;
    m_tagFont.setPointSizeF(11);
    // Line heights are measured once here from the fonts copied above; textsOf() and textTop() use
    // only these stored values.
    m_textHeight = QFontMetrics(m_textFont).height();
    m_idHeight = QFontMetrics(m_idFont).height();
    m_tagHeight = QFontMetrics(m_tagFont).height();
}

QuestionCardDelegate::~QuestionCardDelegate()
{
    // m_loader is set only once a picture has been asked for; being a QPointer, it also reads null
    // if the loader is gone.
    if (!m_loader)
        return;
    // Each request still on its way is cancelled with the URL and box it was asked at.
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
        if (it->coming)
            m_loader->cancel(it.key(), it->comingBox);
    }
}

// The row is 10 pixels taller than the card; cardOf() keeps the card at the top, which leaves a
// gap below each card.
QSize QuestionCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    Q_UNUSED(option)
    // As wide as the view's rows (a list's rows take its viewport's width).
    return QSize(0, rowHeight);
}

int QuestionCardDelegate::firstLineHeight(bool tagged) const
{
    // The first line is as tall as the tallest of the number, the name and, only when tagged, the
    // tag.
    return qMax(qMax(m_idHeight, m_textHeight), tagged ? m_tagHeight : 0);
}

int QuestionCardDelegate::textTop(bool tagged) const
{
    // The texts sit at the card's bottom; with a first line of 22 and a text line of 19, the top
    // is 170 - 6 - (22 + 2 + 19) = 121.
    return cardHeight - kPadding - (firstLineHeight(tagged) + kLineGap + m_textHeight);
}

QRect QuestionCardDelegate::cardOf(const QModelIndex &index) const
{
    const QRect cell = m_view->visualRect(index);
    // visualRect() is invalid for an index the view cannot place; callers treat the invalid rect
    // as no card.
    if (!cell.isValid())
        return QRect();
    return QRect(cell.topLeft(), QSize(cell.width(), qMin(cardHeight, cell.height())));
}

// The picture's place needs no text measured: only the lines' heights.
QRect QuestionCardDelegate::pictureRectOf(const QRect &card, bool tagged) const
{
    // The picture fills the inner width, from the inner top down to the gap above the texts: with
    // textTop 121, its height is 121 - 4 - 6 = 111, clamped at 0.
    const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    return QRect(inner.left(), inner.top(), inner.width(),
                 qMax(0, card.top() + textTop(tagged) - kPictureGap - inner.top()));
}

const QuestionCardDelegate::Texts &QuestionCardDelegate::textsOf(const QModelIndex &index, int cardWidth) const
{
    const int id = index.data(IdRole).toInt();
    const QString name = index.data(NameRole).toString();
    const bool tagged = index.data(AnswerTagRole).toBool();
    auto found = m_texts.find(id);
    // The time is not compared because its place does not depend on its text; only the width, the
    // tag and the name change the measures.
    if (found != m_texts.end() && found->width == cardWidth && found->tagged == tagged && found->name == name)
        return *found;
    // Once 256 rows are kept and a new id comes, the whole hash is dropped. The returned reference
    // must be read before the next call, because a later insert or clear may move or drop it.
    if (found == m_texts.end() && m_texts.size() >= kTextsLimit)
        m_texts.clear();
    Texts &out = m_texts[id];
    out.width = cardWidth;
    out.id = id;
    out.name = name;
    out.tagged = tagged;
    const QRect inner = QRect(0, 0, cardWidth, cardHeight).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFontMetrics textMetrics(m_textFont);
    const QFontMetrics idMetrics(m_idFont);
    const int tagTall = tagged ? m_tagHeight : 0;
    const int firstLine = firstLineHeight(tagged);
    const int secondLine = m_textHeight;
    out.textTop = textTop(tagged);
    // The texts stop kTextRightRoom short of the inner right, leaving room for the state mark.
    const int textRight = inner.right() - kTextRightRoom;
    // As wide as a label's text: its bounding box, not its advance.
    const QRect idBox = idMetrics.boundingRect(QRect(0, 0, inner.width(), firstLine),
                                               Qt::AlignLeft | Qt::TextSingleLine, idText(index));
    out.idRect = QRect(inner.left(), out.textTop, idBox.width(), firstLine);
    // Untagged, the name stops kNameRoom before the texts' right edge.
    int nameRight = textRight - kNameRoom;
    out.tagRect = QRect();
    if (tagged) {
        const int width = QFontMetrics(m_tagFont).horizontalAdvance(tagText()) + 2 * kTagPadding;
        // The tag is right-aligned at textRight and centred in the first line: with textRight 253
        // and width 50, it spans 204..253, and the name stops at 204 - 1 - 8 - 10 = 185.
        out.tagRect = QRect(textRight + 1 - width, out.textTop + (firstLine - tagTall) / 2, width, tagTall);
        nameRight = out.tagRect.left() - 1 - kColumnGap - kNameRoom;
    }
    const int nameLeft = out.idRect.right() + 1 + kColumnGap;
    // The name starts one column gap after the number's box. Its width is clamped at 0 and the
    // name is elided to it; toolTipAt() compares the shown name with the full one.
    out.nameRect = QRect(nameLeft, out.textTop, qMax(0, nameRight + 1 - nameLeft), firstLine);
    out.shownName = textMetrics.elidedText(name, Qt::ElideRight, out.nameRect.width());
    out.timeRect = QRect(inner.left(), out.textTop + firstLine + kLineGap, qMax(0, textRight + 1 - inner.left()),
                         secondLine);
    return out;
}

QuestionCardDelegate::Layout QuestionCardDelegate::layoutOf(const QModelIndex &index) const
{
    Layout out;
    out.card = cardOf(index);
    if (!out.card.isValid())
        return out;
    const Texts &texts = textsOf(index, out.card.width());
    const QPoint at = out.card.topLeft();
    out.picture = pictureRectOf(out.card, texts.tagged);
    out.id = texts.idRect.translated(at);
    out.name = texts.nameRect.translated(at);
    // An untagged card keeps a null tag rect, which paint(), drawTexts() and toolTipAt() treat as
    // no tag.
    out.tag = texts.tagRect.isNull() ? QRect() : texts.tagRect.translated(at);
    out.time = texts.timeRect.translated(at);
    out.shownName = texts.shownName;
    out.mark = QRect(out.card.right() + 1 - kMarkSide, out.card.bottom() + 1 - kMarkSide, kMarkSide, kMarkSide);
    return out;
}

bool QuestionCardDelegate::isCurrent(const QModelIndex &index) const
{
    // Only rows are compared, so any column of the current row counts as current.
    return index.isValid() && m_view->currentIndex().row() == index.row();
}

QString QuestionCardDelegate::markOf(const QModelIndex &index) const
{
    return index.data(isCurrent(index) ? CurrentMarkRole : MarkRole).toString();
}

void QuestionCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option)
    const Layout parts = layoutOf(index);
    // An index the view cannot place gives an empty card, and nothing is painted.
    if (parts.card.isEmpty())
        return;
    const bool current = isCurrent(index);
    painter->save();

    // The card: its background inside its frame.
    painter->fillRect(parts.card, current ? kCurrentBackground : kCardBackground);
    // The frame is four filled strips inside the card: 2 pixels wide for the current card, 1
    // otherwise.
    const int frame = current ? 2 : 1;
    const QColor frameColor = current ? kCurrentBorder : kCardBorder;
    const QRect c = parts.card;
    painter->fillRect(QRect(c.left(), c.top(), c.width(), frame), frameColor);
    painter->fillRect(QRect(c.left(), c.bottom() + 1 - frame, c.width(), frame), frameColor);
    painter->fillRect(QRect(c.left(), c.top(), frame, c.height()), frameColor);
    painter->fillRect(QRect(c.right() + 1 - frame, c.top(), frame, c.height()), frameColor);

    // The picture, stretched to its place as the card always showed it.
    painter->fillRect(parts.picture, kPictureBackground);
    // paint() is const but fetching changes the picture table, hence the const_cast. The box is
    // the stepped size of the place the picture is painted in now.
    const_cast<QuestionCardDelegate *>(this)->fetch(index, boxOf(parts.picture.size()));
    const auto found = m_pictures.find(index.data(PictureRole).toString());
    if (found != m_pictures.end() && !found->pixmap.isNull() && !parts.picture.isEmpty()) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels = parts.picture.size() * ratio;
        // The scaled copy is made in device pixels and redone only when the place or the pixel
        // ratio changes; the aspect ratio is ignored on purpose to fill the place.
        if (found->scaled.size() != pixels) {
            found->scaled = found->pixmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            found->scaled.setDevicePixelRatio(ratio);
        }
        painter->drawPixmap(parts.picture.topLeft(), found->scaled);
    }

    // The texts, unless the paint covers only the picture (one that came).
    const QRect texts = parts.id | parts.name | parts.time | parts.tag;
    // m_exposed is the region of the last viewport paint event. When painting elsewhere, or when
    // that region touches the text rects, the texts are painted; repaintRowsOf() exposes only
    // pictures, so their texts are skipped.
    const bool partOnly = painter->device() == m_view->viewport() && !m_exposed.isNull();
    if (!partOnly || m_exposed.intersects(texts))
        paintTexts(painter, parts, index, current);

    // The state mark in the card's corner.
    const QString mark = markOf(index);
    if (!mark.isEmpty()) {
        const QPixmap pixmap = markPicture(mark);
        // The mark picture is drawn at the square's left edge and centred vertically in it.
        painter->drawPixmap(parts.mark.left(), parts.mark.top() + (parts.mark.height() - pixmap.height()) / 2, pixmap);
    }

    // The keyboard's place while the list has it.
    if (current && m_view->hasFocus()) {
        QPen pen(kCurrentBorder, 1, Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(c.adjusted(3, 3, -4, -4));
    }
    painter->restore();
}

// The texts are kept as pixels, on the card's background, until they, the
// card's width or whether it is current change: a card painted again (the
// window's next paint, a row selected) copies them.
void QuestionCardDelegate::paintTexts(QPainter *painter, const Layout &parts, const QModelIndex &index,
                                      bool current) const
{
    // The text area is padded by kTextsPadding on each side so that glyphs reaching past their
    // boxes are kept in the pixels.
    const QRect area = (parts.id | parts.name | parts.time | parts.tag)
                           .adjusted(-kTextsPadding, -kTextsPadding, kTextsPadding, kTextsPadding);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int id = index.data(IdRole).toInt();
    // The key holds everything the pixels depend on other than the id, which is the hash key: the
    // shown name, the time, the width, the current and tag flags, and the pixel ratio.
    const QString key = parts.shownName + QLatin1Char('\n') + index.data(TimeRole).toString() + QLatin1Char('\n')
        + QString::number(parts.card.width()) + QLatin1Char(current ? 'c' : '-')
        + QLatin1Char(parts.tag.isEmpty() ? '-' : 't') + QString::number(ratio);
    auto found = m_textPixels.find(id);
    if (found == m_textPixels.end() || found->first != key) {
        // As with m_texts, everything is dropped once 48 ids are kept and a new one comes.
        if (found == m_textPixels.end() && m_textPixels.size() >= kTextPixelsLimit)
            m_textPixels.clear();
        QPixmap pixels(area.size() * ratio);
        pixels.setDevicePixelRatio(ratio);
        pixels.fill(current ? kCurrentBackground : kCardBackground);
        QPainter onPixels(&pixels);
        onPixels.setRenderHints(painter->renderHints());
        // Translating lets drawTexts() use the Layout's viewport coordinates unchanged on the
        // small pixmap.
        onPixels.translate(-area.topLeft());
        drawTexts(&onPixels, parts, index);
        onPixels.end();
        found = m_textPixels.insert(id, qMakePair(key, pixels));
    }
    painter->drawPixmap(area.topLeft(), found->second);
}

void QuestionCardDelegate::drawTexts(QPainter *painter, const Layout &parts, const QModelIndex &index) const
{
    const int align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setFont(m_idFont);
    painter->setPen(kIdColor);
    painter->drawText(parts.id, align, idText(index));
    painter->setFont(m_textFont);
    painter->setPen(kNameColor);
    painter->drawText(parts.name, align, parts.shownName);
    painter->setPen(kTimeColor);
    painter->drawText(parts.time, align, index.data(TimeRole).toString());
    if (!parts.tag.isEmpty()) {
        // Antialiasing is on only for the rounded tag background and is turned off again before
        // the tag's text.
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kTagBackground);
        painter->drawRoundedRect(QRectF(parts.tag), 2, 2);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setFont(m_tagFont);
        painter->setPen(kTagColor);
        painter->drawText(parts.tag, Qt::AlignCenter | Qt::TextSingleLine, tagText());
    }
}

bool QuestionCardDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // (The viewport is no editor: nothing of it goes to the editors' filter.)
    // It is known by its address: its events come also while the view is
    // being deleted, when the view can no longer be asked for it.
    if (watched == m_viewport) {
        // The region is kept after the paint, until the next paint event replaces it.
        if (event->type() == QEvent::Paint)
            m_exposed = static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the viewport still handle every event, paint included.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

QString QuestionCardDelegate::toolTipAt(const QModelIndex &index, const QPoint &pos) const
{
    const Layout parts = layoutOf(index);
    // The picture is tested first, then the tag, then the name. The name's tip is the full name,
    // shown only when it was elided.
    if (parts.picture.contains(pos))
        return QStringLiteral("双击或按回车键查看原图");
    if (parts.tag.contains(pos))
        return QStringLiteral("该题有解析");
    const QString name = index.data(NameRole).toString();
    if (parts.name.contains(pos) && parts.shownName != name)
        return WidgetSupport::plainToolTip(name);
    return QString();
}

bool QuestionCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Only tool tips are handled here; other help events go to the base class.
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(index, event->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(), layoutOf(index).card);
    return true;
}

QSize QuestionCardDelegate::pictureBox(const QModelIndex &index) const
{
    const QRect card = cardOf(index);
    // A card the view cannot place gives an empty size, which boxFor() replaces with its default.
    return boxOf(card.isValid() ? pictureRectOf(card, index.data(AnswerTagRole).toBool()).size() : QSize());
}

QSize QuestionCardDelegate::boxOf(QSize size) const
{
    return boxFor(size, m_view->devicePixelRatioF());
}

QSize QuestionCardDelegate::boxFor(QSize size, qreal ratio)
{
    // Sizes under 16 pixels on either side are replaced by a fixed default before stepping.
    if (size.width() < 16 || size.height() < 16)
        size = QSize(298, 100);
    // Each side is scaled to device pixels and rounded up to a multiple of 64. For example,
    // 298x100 at ratio 1.5 gives 447 → 448 and 150 → 192.
    auto step = [ratio](int pixels) { return (qCeil(pixels * ratio) + kBoxStep - 1) / kBoxStep * kBoxStep; };
    return QSize(step(size.width()), step(size.height()));
}

QPixmap QuestionCardDelegate::picture(const QModelIndex &index) const
{
    // value() gives a default Picture for a URL not kept: a null pixmap, not coming.
    return m_pictures.value(index.data(PictureRole).toString()).pixmap;
}

bool QuestionCardDelegate::pictureComing(const QModelIndex &index) const
{
    return m_pictures.value(index.data(PictureRole).toString()).coming;
}

int QuestionCardDelegate::comingCount() const
{
    int n = 0;
    for (const Picture &p : qAsConst(m_pictures))
        n += p.coming ? 1 : 0;
    return n;
}

void QuestionCardDelegate::fetch(const QModelIndex &index)
{
    fetch(index, pictureBox(index));
}

void QuestionCardDelegate::fetch(const QModelIndex &index, const QSize &box)
{
    const QString url = index.data(PictureRole).toString();
    // (a URL kept here was asked for: it can be fetched)
    const auto found = m_pictures.constFind(url);
    // A URL not yet kept must pass PictureLoader::canFetch(); a kept one was accepted before.
    if (found == m_pictures.cend() && !PictureLoader::canFetch(url))
        return;
    if (found != m_pictures.cend()) {
        touch(url);
        // A picture shown stays until a larger one comes.
        const QSize had = found->coming ? found->comingBox : found->box;
        const bool bigEnough = box.width() <= had.width() && box.height() <= had.height();
        // A failed URL waits for retryFailed(). A box not larger than the one held or asked for is
        // not asked again; for example, 384x192 after 448x192 is skipped, but 512x192 is asked
        // for.
        if (found->failed || (bigEnough && (found->coming || !found->pixmap.isNull())))
            return;
    }
    ask(url, box);
}

void QuestionCardDelegate::ask(const QString &url, const QSize &box)
{
    PictureLoader *loader = PictureLoader::instance();
    // The signals are connected once per loader instance; if the instance changed, the old one is
    // disconnected first.
    if (m_loader != loader) {
        if (m_loader)
            m_loader->disconnect(this);
        m_loader = loader;
        connect(loader, &PictureLoader::pictureReady, this, &QuestionCardDelegate::onPictureReady);
        connect(loader, &PictureLoader::pictureFailed, this, &QuestionCardDelegate::onPictureFailed);
    }
    Picture &entry = m_pictures[url];
    // Only one request per URL is kept, so a request on its way for another box is cancelled
    // first.
    if (entry.coming)
        loader->cancel(url, entry.comingBox);
    entry.coming = false;
    entry.failed = false;
    touch(url);
    // A pixmap returned at once is used now. A null one means the reply comes later through
    // pictureReady or pictureFailed, and meanwhile any older pixmap keeps showing.
    const QPixmap ready = loader->request(url, box);
    if (!ready.isNull()) {
        entry.box = box;
        entry.pixmap = ready;
        entry.scaled = QPixmap();
    } else {
        entry.coming = true;
        entry.comingBox = box;
    }
    trim();
}

void QuestionCardDelegate::onPictureReady(const QString &url, const QSize &box, const QPixmap &pixmap)
{
    const auto found = m_pictures.find(url);
    // Replies for a URL dropped by trim(), no longer awaited, or for a box since replaced are
    // ignored.
    if (found == m_pictures.end() || !found->coming || found->comingBox != box)
        return;
    found->coming = false;
    found->box = box;
    found->pixmap = pixmap;
    found->scaled = QPixmap();
    repaintRowsOf(url);
}

void QuestionCardDelegate::onPictureFailed(const QString &url, const QSize &box)
{
    const auto found = m_pictures.find(url);
    if (found == m_pictures.end() || !found->coming || found->comingBox != box)
        return;
    found->coming = false;
    // A failure marks the URL as failed only when nothing shows yet; a smaller picture already
    // held stays in use.
    found->failed = found->pixmap.isNull();
}

void QuestionCardDelegate::keepComingOnly(const QStringList &urls)
{
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
        // A withdrawn entry keeps whatever pixmap it had; with coming cleared, the next fetch()
        // may ask for it again.
        if (it->coming && !urls.contains(it.key())) {
            if (m_loader)
                m_loader->cancel(it.key(), it->comingBox);
            it->coming = false;
        }
    }
}

void QuestionCardDelegate::retryFailed(const QStringList &urls)
{
    QStringList again;
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
        if (!it->failed)
            continue;
        // Every failed flag is cleared, so unlisted URLs are asked for again when their rows are
        // next painted.
        it->failed = false;
        if (urls.contains(it.key()))
            again.append(it.key());
    }
    if (again.isEmpty())
        return;
    QAbstractItemModel *model = m_view->model();
    for (int row = 0; row < model->rowCount() && !again.isEmpty(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Only the first row with each listed URL is fetched, since pictures are kept per URL.
        if (again.removeOne(index.data(PictureRole).toString()))
            fetch(index);
    }
}

void QuestionCardDelegate::repaintRowsOf(const QString &url)
{
    QAbstractItemModel *model = m_view->model();
    // The rows shown run from the viewport's top to its bottom row. If the bottom point holds no
    // row, the list ends inside the view and the last row is used.
    const int first = m_view->indexAt(QPoint(0, 0)).row();
    if (!model || first < 0)
        return;
    int last = m_view->indexAt(QPoint(0, m_view->viewport()->height() - 1)).row();
    if (last < 0)
        last = model->rowCount() - 1;
    // Only the pictures' places: the rest of the cards stays as painted.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(PictureRole).toString() == url)
            m_view->viewport()->update(layoutOf(index).picture);
    }
}

void QuestionCardDelegate::touch(const QString &url)
{
    // The URL is already the newest, so the list is left as is.
    if (!m_used.isEmpty() && m_used.constLast() == url)
        return;
    m_used.removeOne(url);
    m_used.append(url);
}

void QuestionCardDelegate::trim()
{
    // Eviction starts with the oldest URL and skips pictures still on their way, so those may keep
    // the count above pictureLimit. A URL no longer in the table is simply dropped from the list.
    for (int i = 0; i < m_used.size() && m_pictures.size() > pictureLimit;) {
        const auto found = m_pictures.constFind(m_used.at(i));
        if (found != m_pictures.cend() && found->coming) {
            ++i;
            continue;
        }
        m_pictures.remove(m_used.takeAt(i));
    }
}
