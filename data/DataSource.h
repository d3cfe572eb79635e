#pragma once

// Data sources and data links: how bound controls (edits, labels, grids, data-action buttons)
// follow a data set.
//
// A TDataSource follows one data set through the observer interface and passes what happens on
// to its links, then runs its own events. A TDataLink is the base a bound control derives from
// (or holds): it is told when the data set opens or closes, when the rows or the current record
// change, when editing starts or ends, and when a pending edit is about to be posted.
//
// What a link is told, by data set notification (see DataSetObserver.h for when each comes):
//   ActiveChanged   ActiveChanged (and EditingChanged when editing ends with the close)
//   StateChanged    EditingChanged, when Editing() changes
//   DataSetChanged  DataSetChanged (by default RecordChanged(nullptr))
//   Scrolled        DataSetScrolled(distance) (by default DataSetChanged)
//   RecordChanged   RecordChanged(field), except to a link that is writing its own data
//   LayoutChanged   LayoutChanged (by default DataSetChanged)
//   UpdateRecord    UpdateData
// The source's events follow its links: OnStateChange whenever State() changes (opening and
// closing too), OnDataChange(field) after RecordChanged and OnDataChange(nullptr) after the
// other data notifications and an open or close, OnUpdateData after UpdateData.
//
// Taking things apart while linked is safe: a data set destroyed under its source, a source
// destroyed under its links (they see an inactive source and their data set becomes nullptr),
// and a handler that destroys the source or another link while notifications run. A link must
// not destroy itself from inside one of its own notifications.

#include "data/DataSet.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TDataLink;

class TDataSource : private TDataSetObserver
{
public:
    explicit TDataSource(TDataSet *dataSet = nullptr);
    ~TDataSource() override;
    TDataSource(const TDataSource &) = delete;
    TDataSource &operator=(const TDataSource &) = delete;

    // Not owned. Changing it while both are open shows the links a close and an open.
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);

    // A disabled source is inactive to its links and passes nothing on.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // Whether a bound control may put the data set into edit by itself (Edit). On by default.
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // The data set's state; dsInactive without a data set or while disabled.
    TDataSetState State() const;

    // Puts the data set into edit when AutoEdit is on and it is browsing; raises what Edit raises.
    void Edit();

    // Asks the links in turn to move the focus to the control of the field; true when one did.
    bool FocusControl(TField *field);

    const QList<TDataLink *> &DataLinks() const { return m_links; }

    std::function<void(TDataSource &)> OnStateChange;
    // The current record changed: field is the one field that changed, nullptr for the record
    // as a whole.
    std::function<void(TDataSource &, TField *field)> OnDataChange;
    // A pending edit is about to be posted: write any text still held by a control.
    std::function<void(TDataSource &)> OnUpdateData;

private:
    friend class TDataLink;

    void AddLink(TDataLink *link);
    void RemoveLink(TDataLink *link);
    void Attach(TDataSet *dataSet);
    void Detach();
    // Brings the links and OnStateChange in step with State().
    void UpdateState();
    template <typename Fn>
    void ForEachLink(Fn fn);
    void DataChange(TField *field);

    // TDataSetObserver
    void ActiveChanged(TDataSet &dataSet) override;
    void DataSetChanged(TDataSet &dataSet) override;
    void RecordChanged(TDataSet &dataSet, TField *field) override;
    void StateChanged(TDataSet &dataSet) override;
    void Scrolled(TDataSet &dataSet, int distance) override;
    void UpdateRecord(TDataSet &dataSet) override;
    void LayoutChanged(TDataSet &dataSet) override;
    void DataSetDestroyed(TDataSet &dataSet) override;

    TDataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_state = dsInactive;
    QList<TDataLink *> m_links;
    // Cleared when the source is destroyed, so a loop over the links can tell that a link's
    // handler destroyed it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    // Not owned. Moving to another source shows the link a close and an open.
    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    // The source's data set, or nullptr.
    TDataSet *DataSet() const;

    // The source is open (and enabled).
    bool Active() const { return m_active; }
    // The data set is in edit or insert, and the link may edit (not read-only).
    bool Editing() const { return m_editing; }

    // A read-only link never puts the data set into edit and is never Editing().
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Puts the data set into edit through the source (AutoEdit) unless read-only; returns
    // Editing().
    bool Edit();

    // Writes what the control holds into the record now (UpdateData); RecordChanged for the
    // fields it sets is not sent back to this link.
    void UpdateRecord();

protected:
    // The source became active or inactive.
    virtual void ActiveChanged() {}
    // Rows were added, removed or reloaded: show everything again.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // A field of the current record changed (nullptr: the record as a whole).
    virtual void RecordChanged(TField *field) {}
    // Editing() changed.
    virtual void EditingChanged() {}
    // The fields were reordered, shown or hidden.
    virtual void LayoutChanged() { DataSetChanged(); }
    // The current row moved by distance rows.
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // A pending edit is about to be posted: write the control's text into its field.
    virtual void UpdateData() {}
    // Move the focus to the control of the field when this link shows it; return true when it
    // did.
    virtual bool FocusControl(TField *field) { return false; }

    // Whether the link may edit at all; Editing() also needs the data set in edit or insert.
    virtual bool CanEdit() const { return !m_readOnly; }
    // Works out Active() and Editing() again and tells the link what changed.
    void UpdateState();

private:
    friend class TDataSource;

    void NotifyRecordChanged(TField *field);

    TDataSource *m_source = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};

// A link to one field of the source's data set, by name: what a bound edit, label or check box
// holds. The control sets the callbacks: OnDataChange shows the field again, OnUpdateData writes
// the control's text into the field, OnActiveChange and OnEditingChange follow the data set.
class TFieldDataLink : public TDataLink
{
public:
    using TNotifyEvent = std::function<void(TFieldDataLink &)>;

    // Looked up without regard to letter case while the source is active.
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    // The field of that name; nullptr while inactive or when the data set has none.
    TField *Field() const { return m_field; }

    // Not read-only, and the field exists and can take a value now.
    bool CanModify() const;
    // Puts the data set into edit (through the source's AutoEdit) when CanModify; returns
    // Editing().
    bool Edit();
    // The control's text changed: UpdateData writes it into the field at the next post.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Drops the control's change: OnDataChange shows the field's value again.
    void Reset() { RecordChanged(nullptr); }

    TNotifyEvent OnDataChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;
    TNotifyEvent OnEditingChange;

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField *field) override;
    void EditingChanged() override;
    void UpdateData() override;
    bool CanEdit() const override { return CanModify(); }

private:
    // Finds the field again; when it is another one, the control shows it.
    void UpdateField();

    QString m_fieldName;
    TField *m_field = nullptr;
    bool m_modified = false;
};
