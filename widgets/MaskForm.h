#ifndef MASKFORM_H
#define MASKFORM_H

#include <QPointer>
#include <QWidget>

namespace Ui {
class MaskForm;
}

// A dark half-transparent window that lies over the covered widget while
// the watched widget is visible.
class MaskForm : public QWidget
{
    Q_OBJECT

public:
    explicit MaskForm(QWidget *parent = nullptr);
    ~MaskForm() override;

    void setWatchedWidget(QWidget *widget);
    void setCoveredWidget(QWidget *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::MaskForm *ui;
    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_covered;
};

#endif // MASKFORM_H
