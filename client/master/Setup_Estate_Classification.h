#pragma once

// The estate types editor: a child window of the main form (screen key
// "Setup_Estate_Classification") with the types in an editable grid. Every posted or deleted
// type is applied to the server at once; the server refuses deleting a type an estate still
// names, and the refusal is shown in the user's language with the type left in the grid.
// Space on the "Is available" column flips the type's Is_active (with the "Edit" right).

#include "client/Window_Base.h"

#include <functional>
#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11dbGrid;

class TSetupEstateClassification : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupEstateClassification(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Db() const { return m_db.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // The toolbar's handlers.
    void DeleteType();
    void RefreshTypes();
    // Space on the "Is available" column: into edit (with the right), then Is_active inverted.
    void ToggleAvailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BuildGrid();
    void BuildTexts();
    void BindEvents();
    void FormOpen();
    void TypesNewRecord();
    void TypesBeforePost();
    void TypesCalcFields();

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    std::unique_ptr<TClientDataSet> &m_db;
    std::unique_ptr<TDataSource> &m_source;
};

// The tool bar of the estate types and areas editors: Add, Save and Cancel act on the source's
// data set, Delete and Refresh (F4) run the handlers (a refusal they raise is shown), Exit (Esc)
// closes the form.
QWidget *NewClassificationToolBar(QWidget *form, TDataSource *source, const std::function<void()> &onDelete,
                                  const std::function<void()> &onRefresh);

// Opens a new window when the logged-in user may open its screen; otherwise does nothing.
void ShowSetupEstateClassification();
