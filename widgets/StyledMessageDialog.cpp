/*
 * Paints a dialog's background from nine resource pictures. rebuildBackground stretches the
 * corners, borders and centre into m_background at the widget's current size, and the constructor
 * and each resize call it. paintEvent copies that pixmap onto a translucent window; on any other
 * window it fills with the centre picture's colour and draws a thin outline instead.
 */
#include "StyledMessageDialog.h"
#include "ui_StyledMessageDialog.h"

#include <QPainter>

namespace {
// Builds the pixmap for one frame piece from the resource path, the name filling the last part of
// the file name.
QPixmap piece(const char *name)
{
    return QPixmap(QStringLiteral(":/style/style/styled_message_dialog_%1.png").arg(QLatin1String(name)));
}
} // namespace

StyledMessageDialog::StyledMessageDialog(QWidget *parent)
    : BaseDialog(parent), ui(new Ui::StyledMessageDialog)
{
    ui->setupUi(this);
    rebuildBackground();
}

StyledMessageDialog::~StyledMessageDialog()
{
    delete ui;
}

void StyledMessageDialog::rebuildBackground()
{
    const int w = width();
    const int h = height();
    if (m_background.size() != QSize(w, h)) {
        m_background = QPixmap(w, h);
        // Start transparent, so the corner pictures' transparency survives.
        m_background.fill(Qt::transparent);
    }
    // A zero width or height gives a null pixmap, which cannot be painted on.
    if (m_background.isNull())
        return;

    QPainter p(&m_background);
    // Source replaces pixels, alpha included, so a rebuild at the same size does not blend onto
    // the previous frame.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QPixmap leftTop = piece("corner_left_top");
    // The top-left corner's size sets the thickness of every corner and border; e.g. 400×300 with
    // 20×20 corners gives a 360×20 top border at x 20 and a 360×260 centre at (20, 20).
    const int cw = leftTop.width();
    const int ch = leftTop.height();
    p.drawPixmap(QRect(0, 0, cw, ch), leftTop);
    p.drawPixmap(QRect(w - cw, 0, cw, ch), piece("corner_right_top"));
    p.drawPixmap(QRect(0, h - ch, cw, ch), piece("corner_left_bottom"));
    p.drawPixmap(QRect(w - cw, h - ch, cw, ch), piece("corner_right_bottom"));
    p.drawPixmap(QRect(cw, 0, w - 2 * cw, ch), piece("border_top"));
    p.drawPixmap(QRect(0, ch, cw, h - 2 * ch), piece("border_left"));
    p.drawPixmap(QRect(w - cw, ch, cw, h - 2 * ch), piece("border_right"));
    p.drawPixmap(QRect(cw, h - ch, w - 2 * cw, ch), piece("border_bottom"));
    p.drawPixmap(QRect(cw, ch, w - 2 * cw, h - 2 * ch), piece("center"));
}

void StyledMessageDialog::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event);
    rebuildBackground();
}

void StyledMessageDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // Without a screen that blends, the frame's soft shadow would be a
        // thick black band: the dialog is its centre colour with a thin
        // line round it, as the message boxes are then.
        QColor centre = piece("center").toImage().pixelColor(0, 0);
        centre.setAlpha(255);
        p.fillRect(rect(), centre);
        p.setPen(QColor(208, 211, 216));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(rect(), m_background);
}
