#ifndef BASEDIALOG_H
#define BASEDIALOG_H

#include <QDialog>

// A dialog that records a page-display log each time it is shown. It does
// not place itself over its parent: subclasses position themselves.
class BaseDialog : public QDialog
{
public:
    explicit BaseDialog(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

#endif // BASEDIALOG_H
