#ifndef SEARCHITEM_H
#define SEARCHITEM_H

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One hit of the search popup: a student of the teacher's classes or one of
// the teacher's messenger contacts. Pages that ask for a student's page send
// the same object.
class SearchItem
{
public:
    // Every field from its key of the same name. The ids accept a JSON
    // number or a numeric string (truncated); anything else gives 0.
    static SearchItem fromJson(const QJsonObject &object);

    // whether the student's number could be read (it reads as 0 when the
    // school sent none, or one past what it can be): no student's page is 0
    bool hasNumber() const { return stu_id > 0; }

    int stu_id = 0;
    int class_id = 0;
    QString stu_name;
    QString class_name;
    QString nickname;
    QString username;
    QString display_name;
    QString head_img_url;
};

Q_DECLARE_METATYPE(SearchItem *)
Q_DECLARE_METATYPE(QList<SearchItem> *)

#endif // SEARCHITEM_H
