#include "StyledMessageForm.h"
#include "ui_StyledMessageForm.h"

#include "WidgetSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

StyledMessageForm::StyledMessageForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::StyledMessageForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelTitle, ui->labelContent});
    ui->btn1->setVisible(false);
    ui->btn2->setVisible(false);
}

StyledMessageForm::~StyledMessageForm()
{
    delete ui;
}

void StyledMessageForm::setMessage(const QString &title, const QString &text)
{
    ui->labelTitle->setText(title);
    // a link or a long number breaks where the line ends, not past the box
    ui->labelContent->setText(WidgetSupport::breakableText(text));
    fitContent(text);
}

void StyledMessageForm::fitContent(const QString &text)
{
    static const int minWidth = 200;
    static const int maxWidth = 520;
    QLabel *label = ui->labelContent;
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    int natural = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = qBound(minWidth, natural + 2 * label->margin() + 4, qMin(maxWidth, room.width() / 2));
    label->setMinimumWidth(width);
    // The scroll area shows the whole text up to half the screen's height.
    ui->widgetContent->adjustSize();
    const QSize content = ui->widgetContent->sizeHint();
    const int frame = 2 * ui->scrollArea->frameWidth();
    const int height = qMin(content.height() + frame, room.height() / 2);
    // A text taller than that scrolls: its scroll bar takes room beside the
    // lines, not from them (they would end under it, a second bar below).
    const int bar = height < content.height() + frame ? ui->scrollArea->verticalScrollBar()->sizeHint().width() : 0;
    ui->scrollArea->setMinimumSize(content.width() + frame + bar, height);
}

void StyledMessageForm::setButtons(int mode, const QString &text1, const QString &text2)
{
    if (mode & 0x2) {
        ui->btn1->setText(text1);
        ui->btn1->setVisible(true);
    }
    if (mode & 0x4) {
        ui->btn2->setText(text2);
        ui->btn2->setVisible(true);
    }
    const int spacers = (mode >> 16) & 0xFF;
    if (spacers == 1)
        ui->leftSpacer->setVisible(false);
    else if (spacers == 2)
        ui->rightSpacer->setVisible(false);
}

void StyledMessageForm::setDefaultButton(int button)
{
    // the one asked for when it is shown, else the other shown one
    QPushButton *first = button == 4 ? ui->btn2 : ui->btn1;
    QPushButton *other = first == ui->btn1 ? ui->btn2 : ui->btn1;
    QPushButton *chosen = !first->isHidden() ? first : !other->isHidden() ? other : nullptr;
    if (!chosen)
        return;
    chosen->setDefault(true);
    chosen->setFocus(Qt::OtherFocusReason);
}
