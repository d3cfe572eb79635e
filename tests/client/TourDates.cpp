/*
 * Reads the texts a window shows and picks out those that look like dates or amounts. DatesShown
 * and AmountsShown share one walk over the widgets, ForEachTextShown, and differ in the match: a
 * date may stand inside a longer text, an amount must fill the whole trimmed text. The search
 * patterns are wider than the two form checks, so a value written in the wrong form is still found
 * and can then be told apart.
 */
#include "TourDates.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {

// The look-arounds keep a piece of a longer number from matching: 202206195 holds no date. Only
// the shape counts, so 99/99/99 matches too.
const QRegularExpression &DateLike()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\d)(\d{1,4}[-/\\]\d{1,2}[-/\\]\d{1,4}|(19|20)\d{6})(?!\d))"));
    return pattern;
}

void Collect(const QString &text, QStringList &found)
{
    for (const QString &date : DatesIn(text)) {
        if (!found.contains(date))
            found << date;
    }
}

// The texts of a list's or grid's rows (at most the first 200).
void ForEachCell(const QAbstractItemView *view, const std::function<void(const QString &)> &take)
{
    // A view may have no model yet.
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            take(model->index(row, column).data(Qt::DisplayRole).toString());
    }
}

// Each text the window shows a person: its title, and its visible labels (the screens' own labels
// too), edits, buttons, combo boxes and the cells of its visible lists and grids.
void ForEachTextShown(const QWidget *window, const std::function<void(const QString &)> &take)
{
    if (!window)
        return;
    take(window->windowTitle());
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // Asks whether the widget would show once the window does, so a hidden window can be read
        // too, while pages of unselected tabs are skipped.
        if (!widget->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            take(label->text());
        else if (widget->inherits("Tx11CustomLabel")) // the screens' own labels (the driver knows no class of theirs)
            take(widget->property("caption").toString());
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            take(edit->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            take(button->text());
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            take(combo->currentText());
        else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
            ForEachCell(view, take);
    }
}

} // namespace

QStringList DatesIn(const QString &text)
{
    QStringList found;
    for (auto it = DateLike().globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

QStringList DatesShown(const QWidget *window)
{
    QStringList found;
    ForEachTextShown(window, [&found](const QString &text) { Collect(text, found); });
    return found;
}

QStringList AmountsShown(const QWidget *window)
{
    // A bare whole number such as 1500 is left out, as it could be an identifier; 1,500 and 1500.5
    // both match.
    static const QRegularExpression amountLike(QStringLiteral(R"(^-?(\d{1,3}(,\d{3})+(\.\d+)?|\d+\.\d+)( \S+)?$)"));
    QStringList found;
    ForEachTextShown(window, [&found](const QString &shown) {
        const QString text = shown.trimmed();
        if (amountLike.match(text).hasMatch() && !found.contains(text))
            found << text;
    });
    return found;
}

bool IsShownAmountForm(const QString &text)
{
    // Stricter than the search above: 1234.50 lacks grouping and 1,000.5 lacks a decimal, so both
    // fail here.
    static const QRegularExpression form(QStringLiteral(R"(^-?\d{1,3}(,\d{3})*\.\d{2}( \S+)?$)"));
    return form.match(text).hasMatch();
}

bool IsShownDateForm(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{2}/\d{2}/\d{4}$)"));
    return form.match(text).hasMatch();
}
