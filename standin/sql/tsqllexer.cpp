/*
 * Cuts a batch into tokens in one pass from left to right, dropping white space and both kinds of
 * comment. The first character picks the branch, and the branches are tried in a fixed order:
 * strings, quoted names, variables and numbers come before plain names and operators. On success
 * the list ends with an End token placed at the text's length, which lets the parser look ahead
 * without testing for the end. On failure the tokens read so far stay in the list.
 */
#include "tsqllexer.h"

namespace tsql {

static bool identStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

static bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@';
}

bool tokenize(const QString &s, QList<Token> *out, QString *error)
{
    out->clear();
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            if (e < 0) {
                *error = QStringLiteral("Missing end comment mark '*/'.");
                return false;
            }
            i = e + 2;
            continue;
        }
        Token t;
        t.pos = i;
        // The N prefix has to be tested here, ahead of the identifier branch, or N'abc' would come
        // out as the name N followed by a string.
        if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'')) {
            if (c != u'\'')
                ++i;
            ++i;
            QString v;
            for (;;) {
                if (i >= n) {
                    *error = QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v);
                    return false;
                }
                if (s[i] == u'\'') {
                    // Two quotes in a row stand for one: 'it''s' gives it's.
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        v += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            t.kind = Token::String;
            t.text = v;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const int e = s.indexOf(close, i + 1);
            if (e < 0) {
                *error = QStringLiteral("Unclosed quotation mark before the identifier '%1'.").arg(s.mid(i + 1, 30));
                return false;
            }
            t.kind = Token::QuotedIdent;
            t.text = s.mid(i + 1, e - i - 1);
            i = e + 1;
        } else if (c == u'@') {
            int j = i + 1;
            // identPart accepts @, so @@ROWCOUNT becomes one token. The text keeps its leading
            // signs.
            while (j < n && identPart(s[j]))
                ++j;
            t.kind = Token::Variable;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                // The exponent is taken only when a digit follows it. 2e-3 is one number, while
                // 12e+x gives the number 12, the name e, the operator + and the name x.
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            t.kind = Token::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (identStart(c)) {
            int j = i + 1;
            while (j < n && identPart(s[j]))
                ++j;
            t.kind = Token::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            static const char *two[] = {"<>", "!=", ">=", "<=", "!<", "!>", "+=", "-="};
            t.kind = Token::Op;
            if (i + 1 < n) {
                // Pairs are tried before single characters, otherwise >= would split into > and =.
                // An empty text after the loop means that no pair matched.
                for (const char *op : two) {
                    if (c == QLatin1Char(op[0]) && s[i + 1] == QLatin1Char(op[1])) {
                        t.text = QLatin1String(op);
                        break;
                    }
                }
            }
            if (t.text.isEmpty()) {
                if (QStringLiteral("+-*/%=<>(),.;&|^~").contains(c))
                    t.text = c;
                else {
                    *error = QStringLiteral("Incorrect syntax near '%1'.").arg(c);
                    return false;
                }
            }
            i += t.text.size();
        }
        out->append(t);
    }
    Token end;
    end.pos = n;
    out->append(end);
    return true;
}

} // namespace tsql
