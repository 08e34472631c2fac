// The fixture of the main window's tests: a window on the fake engine (with the
// engine's rules), shown and active, an open dialog that answers with Chosen, a folder
// for files, and helpers that click, eject and drag as a user would.
#ifndef ORVANE_MAIN_FORM_FIXTURE_H
#define ORVANE_MAIN_FORM_FIXTURE_H

#include "main_form.h"
#include "slider_thumb.h"
#include "window_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class MainFormTest : public ::testing::Test {
public:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Engine.Loaded()) << "stand-in engine missing: " << FakeEngine::Path();
        ASSERT_TRUE(Files.isValid());
        TTaramil::LastReportedPos = 0;
        ForgetRememberedSettings();
        Form = std::make_unique<TMainForm>([](TMainForm &form) {
            form.Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
        });
        MainForm = Form.get();
        // The dialog answers with whatever the test put in Chosen; empty means cancel.
        Form->OpenDlg->OnExecute = [this](const QString &, const QString &, QString &name) {
            if (Chosen.isEmpty())
                return false;
            name = Chosen;
            return true;
        };
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Keyboard focus needs the active window (on a real display too).
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    void TearDown() override
    {
        if (Form && Form->isVisible())
            Form->close();
        Form.reset();
        MainForm = nullptr;
    }

    // A file that exists (the fake engine opens any readable file).
    QString MakeFile(const QString &name, const QByteArray &content = "not really audio")
    {
        const QString path = Files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    void Click(QWidget *control, QPoint at = QPoint(3, 3))
    {
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
    }

    // Ejects and chooses Path in the dialog.
    void Eject(const QString &path)
    {
        Chosen = path;
        Click(Form->ejectbt);
    }

    int State() const { return Engine.State(); }

    // Drags the slider's thumb so that its left edge lands on pixel P of the slider.
    void DragThumbTo(int p)
    {
        TSliderThumb *thumb = Form->TrackBar->ThumbControl();
        const QPoint grab(4, 3);
        QTest::mousePress(thumb, Qt::LeftButton, {}, grab);
        const int dx = p - thumb->x();
        QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(dx, 0)),
                         QPointF(thumb->mapToGlobal(grab + QPoint(dx, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(thumb, &move);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, grab + QPoint(dx, 0));
    }

    FakeEngine Engine;
    QTemporaryDir Files;
    QString Chosen;
    std::unique_ptr<TMainForm> Form;
};

#endif
