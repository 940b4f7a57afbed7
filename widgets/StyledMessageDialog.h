#ifndef STYLEDMESSAGEDIALOG_H
#define STYLEDMESSAGEDIALOG_H

#include "BaseDialog.h"

#include <QPixmap>

namespace Ui {
class StyledMessageDialog;
}

// A dialog whose background is a nine-piece picture frame (four corners,
// four borders and a centre) stretched to the dialog's size. Subclasses
// attach a frameless helper and set a translucent background where the
// screen blends (WidgetSupport::screenBlends); without it the dialog is
// drawn plain, without the frame's shadow.
class StyledMessageDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit StyledMessageDialog(QWidget *parent = nullptr);
    ~StyledMessageDialog() override;

    QPixmap background() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildBackground();

    Ui::StyledMessageDialog *ui;
    QPixmap m_background;
};

#endif // STYLEDMESSAGEDIALOG_H
