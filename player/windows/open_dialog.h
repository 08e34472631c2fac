// TOpenDialog: the main window's "open a file" dialog.
//
// The filter is kept in the form "Description|patterns|Description|patterns", patterns
// separated by ';', and turned into Qt's "Description (patterns);;..." when the dialog
// runs. Execute() shows the dialog and tells whether the user confirmed a file; the
// chosen name is then in FileName. A test (or another front end) can take the dialog's
// place with OnExecute.
#ifndef ORVANE_OPEN_DIALOG_H
#define ORVANE_OPEN_DIALOG_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class TOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)

public:
    explicit TOpenDialog(QObject *owner = nullptr);

    QString Filter() const { return FFilter; }
    void SetFilter(const QString &value) { FFilter = value; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value) { FFileName = value; }
    // Where the dialog starts while no file has been chosen yet (the current folder when
    // empty); afterwards it starts where the last file came from.
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString &value) { FInitialDir = value; }

    // Shows the dialog over Parent (may be null). True when the user chose a file; the
    // dialog takes several (FileNames, FileName the first of them).
    bool Execute(QWidget *parent = nullptr);
    // The same, with several files to choose (FileNames; FileName is the first).
    bool ExecuteMany(QWidget *parent = nullptr);
    QStringList FileNames() const { return FFileNames; }

    // "Mpeg files|*.mp2; *.mp3|All files|*.*" -> "Mpeg files (*.mp2 *.mp3);;All files (*)".
    // "*.*" means every file, so it becomes "*" (on this system a name need not have a dot).
    static QString ToQtFilter(const QString &filter);

    // Replaces the dialog: given the filter in Qt's form and the folder it would start
    // in, it returns true and sets the chosen name, or returns false for a cancel.
    std::function<bool(const QString &qtFilter, const QString &startFolder, QString &fileName)>
        OnExecute;
    // Replaces the dialog of ExecuteMany in the same way.
    std::function<bool(const QString &qtFilter, const QString &startFolder, QStringList &fileNames)>
        OnExecuteMany;

private:
    QStringList FFileNames;
    QString FFilter;
    QString FFileName;
    QString FInitialDir;
};

#endif
