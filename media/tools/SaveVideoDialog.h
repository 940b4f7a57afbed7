#ifndef SAVEVIDEODIALOG_H
#define SAVEVIDEODIALOG_H

#include <QPointer>
#include <QWidget>

namespace Ui {
class SaveVideoDialog;
}
class MaskForm;
class QLineEdit;

// Asks for the title of a finished recording: a frameless panel with a
// title field and a save button over a dark mask. An accepted title (1 to
// 30 characters after trimming) leaves through sendTitleText; an empty or
// longer one is told under the field ("不可为空", "标题字符不能超过30个！")
// and the keyboard stays in the field; it opens with
// the keyboard in the title field; Enter saves as the save button does;
// Close and Escape hide the dialog and forget the typed text.
class SaveVideoDialog : public QWidget
{
    Q_OBJECT
public:
    static const int MaxTitleLength = 30;

    explicit SaveVideoDialog(QWidget *parent = nullptr);
    ~SaveVideoDialog() override;

    void setMaskCoverWidget(QWidget *widget);
    void setTexts(const QString &heading, const QString &label);

    QLineEdit *titleEdit() const;
    MaskForm *mask() const;

signals:
    void sendTitleText(const QString &title);

public slots:
    void on_btnConfirm_clicked();
    void on_btnClose_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // the title field has the keyboard each time the dialog opens
    void showEvent(QShowEvent *event) override;

private:
    Ui::SaveVideoDialog *ui;
    QPointer<MaskForm> m_mask;
    bool m_blends = true;
};

#endif // SAVEVIDEODIALOG_H
