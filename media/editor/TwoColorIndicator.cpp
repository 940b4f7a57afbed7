/*
 * Shows a foreground and a background colour as two flat 20 by 20 buttons painted by style sheet.
 * Clicking one opens a colour dialog with alpha. A chosen colour updates that swatch and is sent
 * as fgChanged or bgChanged, while cancel changes nothing. setFgColor and setBgColor change the
 * swatch without emitting.
 */
#include "TwoColorIndicator.h"
#include "ui_TwoColorIndicator.h"

#include <QColorDialog>

namespace {
QString swatchStyle(const QColor &color)
{
    // color.name() gives #rrggbb, so the swatch shows the colour without its alpha.
    return QStringLiteral("QToolButton {border: none;background-color: [bg_color];}")
        .replace(QLatin1String("[bg_color]"), color.name());
}
}

TwoColorIndicator::TwoColorIndicator(QWidget *parent)
    : QWidget(parent), ui(new Ui::TwoColorIndicator)
{
    ui->setupUi(this);
    ui->fgButton->setFixedSize(20, 20);
    ui->bgButton->setFixedSize(20, 20);
    connect(ui->fgButton, &QToolButton::clicked, this, &TwoColorIndicator::onFgClicked);
    connect(ui->bgButton, &QToolButton::clicked, this, &TwoColorIndicator::onBgClicked);
    // Paints the swatches with the stored starting colours.
    setFgColor(m_fgColor);
    setBgColor(m_bgColor);
}

TwoColorIndicator::~TwoColorIndicator()
{
    delete ui;
}

void TwoColorIndicator::setFgColor(const QColor &color)
{
    m_fgColor = color;
    ui->fgButton->setStyleSheet(swatchStyle(color));
}

void TwoColorIndicator::setBgColor(const QColor &color)
{
    m_bgColor = color;
    ui->bgButton->setStyleSheet(swatchStyle(color));
}

void TwoColorIndicator::onFgClicked()
{
    const QColor c = askColor(m_fgColor);
    if (!c.isValid())
        return;
    setFgColor(c);
    emit fgChanged(c);
}

void TwoColorIndicator::onBgClicked()
{
    const QColor c = askColor(m_bgColor);
    if (!c.isValid())
        return;
    setBgColor(c);
    emit bgChanged(c);
}

QColor TwoColorIndicator::askColor(const QColor &current)
{
    // Returns an invalid colour on cancel. The dialog has no parent widget.
    return QColorDialog::getColor(current, nullptr, QStringLiteral("请选择一个颜色"), QColorDialog::ShowAlphaChannel);
}
