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

namespace {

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
void CollectRows(const QAbstractItemView *view, QStringList &found)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            Collect(model->index(row, column).data(Qt::DisplayRole).toString(), found);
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
    if (!window)
        return found;
    Collect(window->windowTitle(), found);
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            Collect(label->text(), found);
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            Collect(edit->text(), found);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            Collect(button->text(), found);
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            Collect(combo->currentText(), found);
        else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
            CollectRows(view, found);
    }
    return found;
}

bool IsShownDateForm(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{2}/\d{2}/\d{4}$)"));
    return form.match(text).hasMatch();
}
