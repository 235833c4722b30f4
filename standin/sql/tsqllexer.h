#pragma once
// Tokens of the SQL Server dialect: identifiers (plain, [bracketed], "quoted"), @variables,
// numbers, 'strings' (N'...' too), operators and punctuation.
#include <QList>
#include <QString>

namespace tsql {

struct Token {
    enum Kind { End, Ident, QuotedIdent, Variable, Number, String, Op };
    Kind kind = End;
    QString text; // identifier without brackets, string without quotes (doubled quotes undone)
    int pos = 0;  // offset in the batch text
    bool isWord(const char *w) const
    {
        return kind == Ident && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *o) const { return kind == Op && text == QLatin1String(o); }
};

// Splits a batch into tokens; on a malformed text (unclosed string or bracket, stray character)
// returns false with the reason in *error.
bool tokenize(const QString &text, QList<Token> *tokens, QString *error);

} // namespace tsql
