#pragma once

// The two pick dialogs through which the business screens fill their code fields: one item of
// a program list (TListsSearch, SelectFromProgramList) or one row of a query the calling screen
// writes (TGeneralSearch, SelectFromQuery). Each returns the picked key as an integer and a
// text to show beside the edit; Cancel leaves the caller's values as they were.

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11BitBtn;
class Tx11Form;
class Tx11dbGrid;

// ---- Rules ------------------------------------------------------------------------------------

// The SQL of a program list's items: the provider template "Lists" for the list id.
QString ProgramListSql(int listId);

// The width each column of the query dialog's grid gets at least: the grid's width divided by the
// number of columns, rounded to the nearest integer (halves to the even one), less 5; 0 without
// columns. A column whose texts need more gets what they need.
int GeneralSearchColumnWidth(int gridWidth, int columnCount);

// The title a column of the query dialog's grid shows for a column the query returns: the
// column's meaning in each language, looked up without regard to letter case (PostgreSQL gives
// the names in lower case); a column not in the table shows its own name in both.
struct TQueryColumnTitle
{
    QString arabic;
    QString english;

    bool operator==(const TQueryColumnTitle &) const = default;
};
TQueryColumnTitle QueryColumnTitle(const QString &fieldName);

struct TPick
{
    int key = 0;
    QString text;

    bool operator==(const TPick &) const = default;
};

// What a program list row gives: its item id (0 when null) and its name in the reading order's
// language (Name_a right to left, Name_e left to right; empty when null).
TPick ProgramListPick(const QVariant &itemId, const QVariant &nameA, const QVariant &nameE, bool rightToLeft);

// What a query row gives: the key column as an integer (0 when null) and the display column as
// text ("0" when null).
TPick QueryPick(const QVariant &key, const QVariant &display);

// ---- Dialogs ----------------------------------------------------------------------------------

// What both dialogs share: the header, the grid GValueList over the data set, and the Ok (Enter)
// and Cancel (Esc) buttons. Ok, Enter and a double click on the grid confirm.
class TSearchDialog : public QDialog
{
    Q_OBJECT

public:
    ~TSearchDialog() override;

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *DataSet() const { return m_data.get(); }
    Tx11dbGrid *Grid() const { return m_grid; }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *CancelButton() const { return m_cancel; }

    // Takes the current row's values and closes with Ok; an error (a column the data set does
    // not have) is shown and the dialog stays open.
    void Confirm();

protected:
    TSearchDialog(const QString &name, const QString &headerArabic, const QString &headerEnglish,
                  const QString &captionArabic, const QString &captionEnglish, QWidget *parent);

    // Reads the current row into the dialog's result.
    virtual void TakeRow() = 0;
    // Opens the data set (the controller's BeforeOpen, after the fields and the style).
    virtual void OpenRows() = 0;

    std::unique_ptr<TClientDataSet> m_data;
    Tx11dbGrid *m_grid = nullptr;

private:
    std::unique_ptr<TDataSource> m_source;
    Tx11Form *m_fx = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
};

class TListsSearch : public TSearchDialog
{
    Q_OBJECT

public:
    explicit TListsSearch(int listId, QWidget *parent = nullptr);

    int ListId() const { return m_listId; }
    int ItemId() const { return m_pick.key; }
    const QString &Name() const { return m_pick.text; }

protected:
    void TakeRow() override;
    void OpenRows() override;

private:
    int m_listId;
    TPick m_pick;
};

class TGeneralSearch : public TSearchDialog
{
    Q_OBJECT

public:
    TGeneralSearch(const QString &sql, const QString &keyField, const QString &displayField, QWidget *parent = nullptr);

    int Key() const { return m_pick.key; }
    const QString &DisplayText() const { return m_pick.text; }

protected:
    void TakeRow() override;
    void OpenRows() override;

private:
    // One column per field of the query, under its name, sharing the grid's width.
    void ShowAllColumns();

    QString m_sql;
    QString m_keyField;
    QString m_displayField;
    TPick m_pick;
};

// Shows the items of the program list; true when the user confirms, and then the item id and
// name are the picked row's. On Cancel both are left as they were.
bool SelectFromProgramList(int listId, int &itemId, QString &name);

// Shows the rows of the query; true when the user confirms, and then the key and the display
// text are the picked row's key and display columns. On Cancel both are left as they were.
bool SelectFromQuery(const QString &sql, const QString &keyField, const QString &displayField, QString &displayText,
                     int &key);

// Where the two functions take the user's pick from instead of their dialogs (the screens'
// window tests); an empty function puts the dialog back. The picker's arguments are those of the
// function it stands for.
using TProgramListPicker = std::function<bool(int listId, int &itemId, QString &name)>;
void SetProgramListPicker(TProgramListPicker picker);
using TQueryPicker = std::function<bool(const QString &sql, const QString &keyField, const QString &displayField,
                                        QString &displayText, int &key)>;
void SetQueryPicker(TQueryPicker picker);
