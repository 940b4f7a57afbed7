#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// One request as the demo school received it: the form fields and the
// multipart parts in the order in which they were sent.
class DemoRequest
{
public:
    struct Part {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray data;
    };
    using Field = QPair<QString, QString>;

    QString method;
    QString path;
    QString target;
    QVector<Field> query;
    QVector<Field> headers;
    QByteArray body;
    QVector<Field> form;
    QVector<Part> parts;
    bool multipart = false;

    // Decodes an application/x-www-form-urlencoded text into ordered pairs.
    static QVector<Field> decodeForm(const QByteArray &text);

    QString header(const QString &name) const;
    bool has(const QString &name) const;
    QString value(const QString &name) const;
    // The integer value of a form field or text part; ok false when it is
    // missing or not a decimal integer.
    int intValue(const QString &name, bool *ok) const;
    const Part *part(const QString &name) const;
    // The first of the names that is missing or not an integer; empty when all are fine.
    QString missingInt(const QStringList &names) const;

    // The record kept for tests: method, path, query, headers, fields, parts.
    QJsonObject toJson() const;
};
