/*
 * Reads a parsed request. Form bodies are decoded into ordered name/value pairs, and lookups
 * search the form fields first and then the text parts of a multipart body. The first match wins,
 * so a duplicate name yields its earliest value. missingInt builds on intValue to validate
 * required integer fields, and toJson records the request.
 */
#include "DemoRequest.h"

#include <QJsonArray>
#include <QUrl>

QVector<DemoRequest::Field> DemoRequest::decodeForm(const QByteArray &text)
{
    QVector<Field> fields;
    if (text.isEmpty())
        return fields;
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs become spaces before percent decoding, so "a=1+2%2B3" gives a = "1 2+3". A
        // pair without '=' gets an empty value, and empty pairs from "&&" are skipped.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

QString DemoRequest::header(const QString &name) const
{
    for (const Field &h : headers) {
        // Header names match regardless of case; the first matching header wins.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QString();
}

bool DemoRequest::has(const QString &name) const
{
    for (const Field &f : form) {
        if (f.first == name)
            return true;
    }
    for (const Part &p : parts) {
        // Parts with a file name are not fields; only part() reaches them.
        if (p.name == name && p.fileName.isEmpty())
            return true;
    }
    return false;
}

QString DemoRequest::value(const QString &name) const
{
    for (const Field &f : form) {
        if (f.first == name)
            return f.second;
    }
    for (const Part &p : parts) {
        if (p.name == name && p.fileName.isEmpty())
            return QString::fromUtf8(p.data);
    }
    return QString();
}

int DemoRequest::intValue(const QString &name, bool *ok) const
{
    *ok = false;
    if (!has(name))
        return 0;
    // Surrounding whitespace is allowed, so " 12 " gives 12. An empty or non-numeric value such as
    // "12a" leaves ok false and returns 0, so a present but blank field counts as missing.
    return value(name).trimmed().toInt(ok);
}

const DemoRequest::Part *DemoRequest::part(const QString &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QString DemoRequest::missingInt(const QStringList &names) const
{
    for (const QString &name : names) {
        bool ok = false;
        intValue(name, &ok);
        if (!ok)
            return name;
    }
    return QString();
}

static QJsonArray pairsToJson(const QVector<DemoRequest::Field> &pairs)
{
    QJsonArray array;
    for (const DemoRequest::Field &f : pairs)
        array.append(QJsonArray{f.first, f.second});
    return array;
}

QJsonObject DemoRequest::toJson() const
{
    QJsonObject record;
    record.insert(QStringLiteral("method"), method);
    record.insert(QStringLiteral("path"), path);
    record.insert(QStringLiteral("target"), target);
    record.insert(QStringLiteral("query"), pairsToJson(query));
    QJsonObject headerObject;
    for (const Field &h : headers)
        headerObject.insert(h.first, h.second);
    record.insert(QStringLiteral("headers"), headerObject);
    record.insert(QStringLiteral("bodySize"), body.size());
    if (multipart) {
        QJsonArray partArray;
        for (const Part &p : parts) {
            QJsonObject part;
            part.insert(QStringLiteral("name"), p.name);
            part.insert(QStringLiteral("fileName"), p.fileName);
            part.insert(QStringLiteral("contentType"), p.contentType);
            part.insert(QStringLiteral("size"), p.data.size());
            // Only text parts keep their content in the record; file parts are recorded by size
            // alone.
            if (p.fileName.isEmpty())
                part.insert(QStringLiteral("text"), QString::fromUtf8(p.data));
            partArray.append(part);
        }
        record.insert(QStringLiteral("parts"), partArray);
    } else {
        record.insert(QStringLiteral("body"), QString::fromUtf8(body));
        record.insert(QStringLiteral("form"), pairsToJson(form));
    }
    return record;
}
