// The export popup on the multi-channel graph as the program reaches it: a stored record
// opened, then the popup's items with the save dialog answered.
#include "app/multichannel_load.h"
#include "app/user_hand.h"
#include "platform/date_forms.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/table/readings_table.h"
#include "graphs/exports/export_paths.h"
#include "graphs/ui/exports/table_print_window.h"
#include "graphs/ui/new_graph_window.h"
#include "output/ui/email_window.h"
#include "platform/file_replacement_faults.h"
#include "platform/mail/mail.h"
#include "platform/paths.h"
#include "platform/chart/plot_export_options.h"
#include "platform/ui/chart/plot_export_dialog.h"
#include "platform/ui/chart/plot_widget.h"
#include "platform/ui/window_file_dialogs.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "support/desktop_messages.h"
#include "support/fake_clock.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_data_root.h"
#include "support/wait_for.h"

#include <uemf.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QFileDialog>
#include <QTreeView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kalvix {
namespace {

using namespace test::multi;

// Commands are triggered by their handlers, whatever state their items are in.

using test::pump;

class GraphExports : public test::MultiChannelLoad {
protected:
    void SetUp() override
    {
        MultiChannelLoad::SetUp();
        // Started by ExportCountry for a desktop of one kind: the program must see that kind.
        if (const QByteArray asked = qgetenv("KALVIX_TEST_SWISS"); !asked.isEmpty()) {
            ASSERT_EQ(swiss(), asked == "1") << "LANG=" << qgetenv("LANG").toStdString();
        }
        QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    }
    void TearDown() override
    {
        graphs::setTablePrintDialog({});
        MultiChannelLoad::TearDown();
    }
    // Opens a stored download (a humidity button logger unless given) on the multi-channel graph.
    graphs::NewGraphWindow* openGraph(int readings) { return openGraph(humidityDownload(readings)); }
    graphs::NewGraphWindow* openGraph(const Download& d)
    {
        const QString path = store(d);
        if (records::Open_Records({{path, 1}}) != records::OpenOutcome::Opened)
            return nullptr;
        return graphs::NewGraphWindow::instance();
    }
    // The reading table as the table fill leaves it: headings and one row per reading.
    // A reading table of known texts: row r shows r + 1, "r.1", "r.2" and "r.3".
    static void fillTable(graphs::NewGraphWindow* w, int rows)
    {
        auto x = std::make_shared<QVector<double>>();
        auto ch1 = std::make_shared<QVector<float>>();
        auto ch2 = std::make_shared<QVector<float>>();
        for (int r = 0; r < rows; ++r) {
            *x << r;
            *ch1 << float(r + 0.2);
            *ch2 << float(r + 0.3);
        }
        std::vector<graphs::ReadingsColumn> columns(2);
        columns[0].header = QStringLiteral("CH1 °C");
        columns[0].values = ch1;
        columns[0].decimals = 1;
        columns[1].header = QStringLiteral("CH2 %RH");
        columns[1].values = ch2;
        columns[1].decimals = 1;
        w->tableModel().setTable(graphs::ReadingsTable(x, columns, {}, QStringLiteral("Date/Time"),
                                                       [](double day) { return QStringLiteral("%1.1").arg(day); }));
    }
    QString file(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // The desktop's country decides the table export's form: in Switzerland a tab-separated
    // text file, elsewhere comma-separated values. The tests read it; ExportCountry runs them
    // again on a desktop of the other kind.
    static bool swiss() { return Country_Is_Switzerland(); }
    // A line of the table export, written here with commas between its fields.
    static QByteArray exportLine(const char* commaSeparated)
    {
        QByteArray line(commaSeparated);
        return swiss() ? line.replace(',', '\t') : line;
    }
    static QString exportLine(const QString& commaSeparated)
    {
        return swiss() ? QString(commaSeparated).replace(u',', u'\t') : commaSeparated;
    }
    // The lines of the CSV file the export popup writes where the save dialog is answered.
    static QStringList exportedCsvLines(test::ProgramByHandlers& p, test::ScriptedFileDialogs& files, const QString& path)
    {
        files.answer(path);
        p.trigger("mnuMulti_ExportCSV");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    }
    test::TempDataRoot m_root;
    test::ScriptedFileDialogs m_files;
};

TEST_F(GraphExports, PicturesAreWrittenWhereTheUserChoseAndReadBack)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(50);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const QSize plotSize = w->plot()->size();

    m_files.answer(file("graph.jpg"));
    p.trigger("mnuMulti_ExportJPG");
    EXPECT_EQ(QImage(file("graph.jpg")).size(), QSize(1250, 1000));
    // The user is told where it went.
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("The file was written to:\n") + file("graph.jpg"));

    m_files.answer(file("graph.bmp"));
    p.trigger("mnuMulti_ExportBMP");
    const QImage bmp(file("graph.bmp"));
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), plotSize);
    // The picture holds the graph, not a blank page.
    int dark = 0;
    for (int y = 0; y < bmp.height(); y += 3)
        for (int x = 0; x < bmp.width(); x += 3)
            dark += qGray(bmp.pixel(x, y)) < 160;
    EXPECT_GT(dark, 50);

    m_files.answer(file("graph.emf"));
    p.trigger("mnuMulti_ExportMETA");
    QFile emf(file("graph.emf"));
    ASSERT_TRUE(emf.open(QIODevice::ReadOnly));
    const QByteArray bytes = emf.readAll();
    ASSERT_GT(bytes.size(), qsizetype(sizeof(U_EMRHEADER)));
    const auto* header = reinterpret_cast<const U_EMRHEADER*>(bytes.constData());
    EXPECT_EQ(header->emr.iType, uint32_t(U_EMR_HEADER));
    EXPECT_EQ(header->rclBounds.right, plotSize.width() - 1);
    EXPECT_EQ(header->nBytes, uint32_t(bytes.size()));
    int polylines = 0;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const auto* r = reinterpret_cast<const U_EMR*>(bytes.constData() + at);
        if (r->nSize < 8)
            break;
        polylines += r->iType == U_EMR_POLYLINE;
        at += r->nSize;
    }
    EXPECT_GE(polylines, w->plot()->model().subsetCount());   // a trace per channel at least

    // The chosen names are the dialogs' starting names next time.
    m_files.answer(std::nullopt);
    p.trigger("mnuMulti_ExportJPG");
    EXPECT_EQ(m_files.requests().last().startName, file("graph.jpg"));
    // A name with a "/" names a folder that is not there: the user is told so in words and
    // chooses again, from that name; the second choice is written.
    m_files.answer(file("no/folder/graph.bmp"));
    m_files.answer(file("graph2.bmp"));
    const qsizetype before = m_prompts.messageTexts().size();
    const qsizetype asked = m_files.requests().size();
    p.trigger("mnuMulti_ExportBMP");
    ASSERT_EQ(m_prompts.messageTexts().size(), before + 2);
    const QString refused = m_prompts.messageTexts()[before];
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The file cannot be written there: this folder does not exist:\n")
                                   + file("no/folder")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("\"/\"")));
    EXPECT_FALSE(refused.contains(QStringLiteral("No such file")));
    ASSERT_EQ(m_files.requests().size(), asked + 2);
    EXPECT_EQ(m_files.requests().last().startName, file("no/folder/graph.bmp"));
    EXPECT_FALSE(QFileInfo::exists(file("no")));
    EXPECT_FALSE(QImage(file("graph2.bmp")).isNull());
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("The file was written to:\n") + file("graph2.bmp"));
}

// The save dialogs name their file types in the interface language; the patterns stay.
TEST_F(GraphExports, SaveDialogsNameTheirFileTypesInTheInterfaceLanguage)
{
    struct Case {
        int language;
        const char *jpg, *bmp, *emf, *csv, *text;
        const char* swissText; // the table's one type on a Swiss desktop
    } cases[] = {
        {kLanguageEnglish, "JPEG File Interchange Format (*.jpg)", "BMP Windows Bitmap (*.bmp)",
         "emf  Windows Enhanced Metafile (*.emf)", "Comma Separated Values (*.csv)", "Text (*.txt)", "Text File (*.txt)"},
        {kLanguageGerman, "JPEG-Bild (*.jpg)", "Windows-Bitmap (BMP) (*.bmp)", "emf  Erweiterte Windows-Metadatei (*.emf)",
         "Kommagetrennte Werte (*.csv)", "Text (*.txt)", "Textdatei (*.txt)"},
        {kLanguageFrench, "Image JPEG (*.jpg)", "Image bitmap Windows (BMP) (*.bmp)",
         "emf  Métafichier Windows amélioré (*.emf)", "Valeurs séparées par des virgules (*.csv)", "Texte (*.txt)",
         "Fichier texte (*.txt)"},
    };
    Install_Language_Files();
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(50);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        QStringList offered;
        for (const char* item : {"mnuMulti_ExportJPG", "mnuMulti_ExportBMP", "mnuMulti_ExportMETA", "mnuMulti_ExportCSV"}) {
            m_files.answer(std::nullopt);
            p.trigger(item);
            offered += m_files.requests().last().filters;
        }
        QStringList expected{QString::fromUtf8(c.jpg), QString::fromUtf8(c.bmp), QString::fromUtf8(c.emf)};
        if (swiss())
            expected << QString::fromUtf8(c.swissText);
        else
            expected << QString::fromUtf8(c.csv) << QString::fromUtf8(c.text);
        EXPECT_EQ(offered, expected);
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

// The plot's own export dialogs as CUSTOM EXPORT and CUSTOM TEXT show them, in the interface
// language: title, choices, the size's captions (French with its blank before the colon) and
// buttons.
TEST_F(GraphExports, ThePlotsExportDialogsSpeakTheInterfaceLanguage)
{
    Install_Language_Files();
    test::ProgramByHandlers p;
    chart::installPlotExportDialog();
    struct Restore {
        ~Restore()
        {
            chart::setExportDialog({});
            appConfig().Language_Offset = kLanguageEnglish;
            setCurrentLanguageOffset(kLanguageEnglish);
        }
    } restore;
    ASSERT_NE(openGraph(20), nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const struct {
        int language;
        const char* item;
        const char *title, *png, *clipboard, *width, *exportButton, *cancel;
    } cases[] = {
        {kLanguageFrench, "mnuSpecialExport", "Exporter", "PNG (Portable Network Graphics)", "Presse-papiers", "Largeur :",
         "Exporter", "Annuler"},
        {kLanguagePortuguese, "mnuMulti_ExportCustomText", "Exportar texto", "PNG (Portable Network Graphics)",
         "Área de transferência", "Largura:", "Exportar", "Cancelar"},
        {kLanguageEnglish, "mnuSpecialExport", "Export", "PNG (Portable Network Graphics)", "Clipboard", "Width:", "Export",
         "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        QString title;
        QStringList choices, captions, buttons;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            for (const QAbstractButton* b : dialog->findChildren<QRadioButton*>())
                choices << b->text();
            for (const QLabel* l : dialog->findChildren<QLabel*>())
                captions << l->text();
            for (const QPushButton* b : dialog->findChildren<QPushButton*>())
                buttons << b->text();
            static_cast<QDialog*>(dialog)->reject();
        });
        p.trigger(c.item);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_TRUE(choices.contains(QString::fromUtf8(c.png))) << choices.join('|').toStdString();
        EXPECT_TRUE(choices.contains(QString::fromUtf8(c.clipboard))) << choices.join('|').toStdString();
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c.width))) << captions.join('|').toStdString();
        EXPECT_EQ(buttons, QStringList({QString::fromUtf8(c.exportButton), QString::fromUtf8(c.cancel)}));
    }
}

// The save dialog as the running program shows it: its file list dates and sizes a file in the
// interface language's form, whatever the desktop's language, its side panel shows each place's
// name whole in that language, and a name typed without an extension is written with the chosen
// type's (the CSV's, then a picture's).
TEST_F(GraphExports, TheSaveDialogSpeaksTheInterfaceLanguageAndAddsTheExtension)
{
    Install_Language_Files();
    test::ProgramByHandlers p;
    installWindowFileDialogs();
    struct Restore {
        test::ScriptedFileDialogs* files;
        ~Restore()
        {
            setFileDialogService(files);
            appConfig().Language_Offset = kLanguageEnglish;
            setCurrentLanguageOffset(kLanguageEnglish);
        }
    } restore{&m_files};
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const QDateTime modified(QDate(2026, 3, 7), QTime(14, 5));

    const struct {
        int language;
        QLocale locale;
        const char* item;
        const char* extension;
    } cases[] = {
        // A Swiss desktop exports the readings as a tab-separated text file.
        {kLanguageFrench, QLocale(QLocale::French, QLocale::France), "mnuMulti_ExportCSV",
         swiss() ? "txt" : "csv"},
        {kLanguageGerman, QLocale(QLocale::German, QLocale::Germany), "mnuMulti_ExportJPG", "jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // A file of the type offered, dated in the past.
        const QString knownName = QStringLiteral("known.") + QLatin1String(c.extension);
        QFile known(m_dir.path() + QLatin1Char('/') + knownName);
        ASSERT_TRUE(known.open(QIODevice::WriteOnly));
        constexpr qint64 kKnownSize = 19180;   // "18.73 KiB"
        ASSERT_EQ(known.write(QByteArray(kKnownSize, 'x')), kKnownSize);
        ASSERT_TRUE(known.setFileTime(modified, QFileDevice::FileModificationTime));
        known.close();
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        QString dated, sized;
        QStringList cutPlaces;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            dialog->setDirectory(m_dir.path());
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(list, nullptr);
            QAbstractItemModel* model = list->model();
            const auto knownRow = [&](int column) -> QModelIndex {
                const QModelIndex folder = list->rootIndex();
                for (int r = 0; r < model->rowCount(folder); ++r)
                    if (model->index(r, 0, folder).data().toString() == knownName)
                        return model->index(r, column, folder);
                return {};
            };
            test::waitFor([&] { return knownRow(3).isValid(); });
            dated = knownRow(3).data().toString();
            sized = knownRow(1).data().toString();
            // Every place of the side panel shown whole.
            auto* places = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
            ASSERT_NE(places, nullptr);
            for (int r = 0; r < places->model()->rowCount(); ++r) {
                const QModelIndex place = places->model()->index(r, 0);
                if (places->sizeHintForIndex(place).width() > places->viewport()->width())
                    cutPlaces << place.data().toString();
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("bare"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        p.trigger(c.item);
        ASSERT_TRUE(seen);
        EXPECT_EQ(dated, shortDateTimeText(modified, c.locale));
        EXPECT_EQ(sized, c.locale.formattedDataSize(19180));
        EXPECT_TRUE(cutPlaces.isEmpty()) << cutPlaces.join(u'|').toStdString();
        EXPECT_TRUE(QFileInfo::exists(file("bare.") + QLatin1String(c.extension))) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(file("bare")));
    }
}

// The readings' CSV and the pictures are offered in one folder: before any export the desktop
// (or the home folder), then the folder the last export went to, whatever it wrote; each
// keeps its own file name.
TEST_F(GraphExports, EveryExportIsOfferedWhereTheLastOneWent)
{
    test::ProgramByHandlers p;
    ASSERT_NE(openGraph(20), nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const auto offered = [this, &p](const char* item) {
        m_files.answer(std::nullopt);
        p.trigger(item);
        return QFileInfo(m_files.requests().last().startName);
    };
    const QString first = graphs::exportFolder();
    EXPECT_TRUE(QFileInfo(first).isDir()) << first.toStdString();
    EXPECT_NE(first, QDir(paths::programDir()).absolutePath());
    for (const char* item : {"mnuMulti_ExportCSV", "mnuMulti_ExportJPG", "mnuMulti_ExportBMP", "mnuMulti_ExportMETA"})
        EXPECT_EQ(offered(item).absolutePath(), first) << item;

    ASSERT_TRUE(QDir().mkpath(file("pictures")));
    m_files.answer(file("pictures/graph.jpg"));
    p.trigger("mnuMulti_ExportJPG");
    ASSERT_TRUE(QFileInfo::exists(file("pictures/graph.jpg")));
    const QFileInfo csv = offered("mnuMulti_ExportCSV");
    EXPECT_EQ(csv.absolutePath(), file("pictures"));
    EXPECT_EQ(csv.fileName(), swiss() ? QStringLiteral("EXPORT.txt") : QStringLiteral("EXPORT.CSV"));
    EXPECT_EQ(offered("mnuMulti_ExportJPG").fileName(), QStringLiteral("graph.jpg"));

    ASSERT_TRUE(QDir().mkpath(file("tables")));
    m_files.answer(file("tables/readings.csv"));
    p.trigger("mnuMulti_ExportCSV");
    ASSERT_TRUE(QFileInfo::exists(file("tables/readings.csv")));
    EXPECT_EQ(offered("mnuMulti_ExportBMP").absolutePath(), file("tables"));
    EXPECT_EQ(offered("mnuMulti_ExportJPG").absoluteFilePath(), file("tables/graph.jpg"));
}

// The cursors T1 and T2 are in a picture only while Measure is on: not after the open, and
// not after Stop Measuring.
TEST_F(GraphExports, CursorsAreInThePictureOnlyWhileMeasuring)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(50);
    ASSERT_NE(w, nullptr);
    const chart::PlotModel& m = w->plot()->model();
    const QColor t1 = m.verticalLine(0).colour;
    const QColor t2 = m.verticalLine(1).colour;
    const auto cursorPixels = [&](const char* name) {
        m_files.answer(file(name));
        p.trigger("mnuMulti_ExportBMP");
        const QImage image = QImage(file(name)).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == t1 || image.pixelColor(x, y) == t2;
        return n;
    };
    QToolButton* measure = w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Measure));
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(cursorPixels("opened.bmp"), 0);
    measure->click();
    EXPECT_GT(cursorPixels("measuring.bmp"), 0);
    measure->click();
    EXPECT_EQ(cursorPixels("stopped.bmp"), 0);
}

TEST_F(GraphExports, ZoomedGraphKeepsItsZoomedRangeAfterAPictureExport)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(50);
    ASSERT_NE(w, nullptr);
    chart::PlotModel& m = w->plot()->model();
    chart::ZoomWindow zoom;
    const chart::ValueRange x = m.fullXRange();
    zoom.xMin = x.min + (x.max - x.min) / 4;
    zoom.xMax = x.max - (x.max - x.min) / 4;
    zoom.y.assign(std::size_t(m.axisCount()), std::nullopt);
    zoom.y[0] = chart::ValueRange{2.0, 3.0};
    m.zoomTo(zoom);
    m_files.answer(file("zoomed.jpg"));
    p.trigger("mnuMulti_ExportJPG");
    EXPECT_EQ(m.axis(0).scale, chart::ScaleMode::Manual);
    EXPECT_DOUBLE_EQ(m.axis(0).manualMin, 2.0);
    EXPECT_DOUBLE_EQ(m.axis(0).manualMax, 3.0);
}

TEST_F(GraphExports, TableCsvPrintAndCopyOfCells)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr);

    // A table of headings only: no file.
    w->tableModel().setTable({});
    m_files.answer(file("empty.csv"));
    p.trigger("mnuMulti_ExportCSV");
    EXPECT_FALSE(QFile::exists(file("empty.csv")));

    fillTable(w, 20);
    m_files.answer(file("table.csv"));
    p.trigger("mnuMulti_ExportCSV");
    QFile csv(file("table.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_TRUE(lines.contains(exportLine(",Date/Time,CH1 \xB0" "C,CH2 %RH,\r")));
    EXPECT_TRUE(lines.contains(exportLine("20,19.1,19.2,19.3,\r")));

    const QString pdf = file("table.pdf");
    graphs::setTablePrintDialog([&pdf](QPrinter& printer, graphs::TablePrintChoice& choice, const QString& title) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        EXPECT_TRUE(title.endsWith(QStringLiteral(" Report")));
        EXPECT_EQ(choice.toPage, 1);
        return true;
    });
    p.trigger("mnuMulti_PrintCSV");
    EXPECT_TRUE(QFile::exists(pdf));

    const QAbstractItemModel* model = w->table()->model();
    w->table()->selectionModel()->select(QItemSelection(model->index(1, 1), model->index(2, 2)),
                                         QItemSelectionModel::Select);
    // The right button on the table offers Copy.
    QMenu* copy = p.window.popupMenu(QStringLiteral("mnuPopShowCopy"));
    ASSERT_NE(copy, nullptr);
    emit w->table()->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(copy->isVisible());
    copy->hide();
    p.trigger("mnuCopyToClipboard");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1.1\t1.2\n2.1\t2.2"));
}

// A disk that fails to keep what an export wrote (every sync answers EIO, though the writes
// went through): the table of 1,000 rows, the picture and the metafile each tell the user the
// file could not be written, and why in the program's words, and the file exported there before
// stays.
TEST_F(GraphExports, AnExportTheDiskFailedToKeepLeavesTheOldFile)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    fillTable(w, 1000);
    const QString folder = file("exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [item, name] : {std::pair{"mnuMulti_ExportCSV", "table.csv"}, std::pair{"mnuMulti_ExportBMP", "graph.bmp"},
                                     std::pair{"mnuMulti_ExportMETA", "graph.emf"}}) {
        SCOPED_TRACE(item);
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the export before");
        }
        {
            const fileReplacement::faults::ScopedSyncFails fails(EIO);
            m_files.answer(path);
            p.trigger(item);
        }
        ASSERT_FALSE(m_prompts.messageTexts().isEmpty());
        EXPECT_EQ(m_prompts.messageTexts().last(),
                  QStringLiteral("The file could not be written:\n") + path
                      + QStringLiteral("\n\nThe disk or network failed to read or write (an input/output error)."));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the export before"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(path);
    }
}

// The same on a Portuguese desktop with the program in French: the box is French from its first
// word to its last, with none of the system's Portuguese text of the error ("Erro de
// entrada/saída") after the French words.
TEST_F(GraphExports, AFailedSyncIsToldInTheInterfaceLanguageNotTheDesktops)
{
    const test::DesktopMessages portuguese("pt_PT.UTF-8", "pt_PT", "UTF-8");
    const QString desktopWords = QString::fromLocal8Bit(std::strerror(EIO));
    if (!portuguese.ready() || desktopWords == QLatin1String("Input/output error"))
        GTEST_SKIP() << "the system's texts cannot be had in Portuguese here (no pt_PT locale, localedef or catalogue)";
    Install_Language_Files();
    test::ProgramByHandlers p;
    test::useLanguage(kLanguageFrench);
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    fillTable(w, 50);
    const QString folder = file("exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [item, name] : {std::pair{"mnuMulti_ExportCSV", "table.csv"}, std::pair{"mnuMulti_ExportBMP", "graph.bmp"},
                                     std::pair{"mnuMulti_ExportMETA", "graph.emf"}}) {
        SCOPED_TRACE(item);
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        {
            const fileReplacement::faults::ScopedSyncFails fails(EIO);
            m_files.answer(path);
            p.trigger(item);
        }
        ASSERT_FALSE(m_prompts.messageTexts().isEmpty());
        const QString told = m_prompts.messageTexts().last();
        EXPECT_EQ(told, QStringLiteral("Le fichier n'a pas pu être écrit :\n") + path
                            + QStringLiteral("\n\nLe disque ou le réseau n'a pas pu lire ou écrire (une erreur d'entrée/sortie)."));
        EXPECT_FALSE(told.contains(desktopWords)) << told.toStdString();
    }
    test::useLanguage(kLanguageEnglish);
}

// The table export is dated by the program's clock, the one every "now" of the program reads,
// not by the system's.
TEST_F(GraphExports, TheTableExportIsDatedByTheProgramsClock)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr);
    fillTable(w, 20);
    const test::FakeClock clock(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    const QStringList lines = exportedCsvLines(p, m_files, file("dated.csv"));
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).endsWith(exportLine(QStringLiteral(",")) + Local_Date_Text(clock.now(), true)))
        << lines.at(1).toStdString();
}

// Hands over what the window sends, and whether the picture was there to attach.
class RecordingMail : public mail::MailBackend {
public:
    bool available() const override { return true; }
    mail::MailOutcome send(const mail::MailMessage& message) override
    {
        sent.append(message);
        pictureReadable = !message.attachments.isEmpty() && !QImage(message.attachments.first()).isNull();
        return {true, {}};
    }
    QList<mail::MailMessage> sent;
    bool pictureReadable = false;
};

TEST_F(GraphExports, EmailHandsThePictureAndSummaryToTheMailClient)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr);
    auto backend = std::make_unique<RecordingMail>();
    RecordingMail* mail = backend.get();
    mail::setMailBackend(std::move(backend));
    fillTable(w, 20);
    m_prompts.answer(PromptResult::Ok);    // handed over
    m_prompts.answer(PromptResult::Yes);   // close the window
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<output::EmailWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->signOn();
        window->addressBox()->setText(QStringLiteral("o'neil@example.org"));
        window->attachCsvBox()->setChecked(true);
        window->send();
    });
    p.trigger("mnuMulti_ExportEMAIL");
    ASSERT_EQ(mail->sent.size(), 1) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(mail->pictureReadable);
    EXPECT_EQ(mail->sent[0].recipients, QStringList{QStringLiteral("o'neil@example.org")});
    EXPECT_TRUE(mail->sent[0].body.startsWith(QStringLiteral("Type: ")));
    EXPECT_TRUE(mail->sent[0].body.contains(QStringLiteral("Samples: 20 ")));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmEmail")));
    // The mail client reads its attachments when it gets to them, after the window closed.
    ASSERT_FALSE(mail->sent[0].attachments.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mail->sent[0].attachments.first()));
    // The CSV attached is the shown graph's own reading table, not a serial logger's readings.
    ASSERT_EQ(mail->sent[0].attachments.size(), 2);
    QFile csv(mail->sent[0].attachments.at(1));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_TRUE(lines.contains(exportLine(",Date/Time,CH1 \xB0" "C,CH2 %RH,\r")));
    EXPECT_TRUE(lines.contains(exportLine("1,0.1,0.2,0.3,\r")));
    EXPECT_TRUE(lines.contains(exportLine("20,19.1,19.2,19.3,\r")));
    mail::setMailBackend(nullptr);
}

TEST_F(GraphExports, CsvOfEachFamilyNamesItsLoggerAndChannels)
{
    for (const Download& d : {humidityDownload(30), mk3Download(20, 30), networkDownload(30)}) {
        SCOPED_TRACE(typeString(d.dataSet).toStdString());
        test::ProgramByHandlers p;
        graphs::NewGraphWindow* w = openGraph(d);
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        fillTable(w, 30);
        const QString path = file("family.csv");
        const QStringList lines = exportedCsvLines(p, m_files, path);
        ASSERT_GT(lines.size(), 12);
        const QString sep = exportLine(QStringLiteral(","));
        EXPECT_TRUE(lines.at(2).endsWith(sep + typeString(d.dataSet))) << lines.at(2).toStdString();
        EXPECT_TRUE(lines.at(3).endsWith(sep + serialNo(d.dataSet))) << lines.at(3).toStdString();
        EXPECT_EQ(lines.at(4), lines.at(4).section(sep, 0, 0) + sep + QStringLiteral("30"));
        // One line per trace of the graph between the captions and the table.
        const qsizetype tableAt = lines.indexOf(exportLine(QStringLiteral(",Date/Time,CH1 °C,CH2 %RH,")));
        ASSERT_GT(tableAt, 0);
        EXPECT_EQ(tableAt - 1 - 7, w->plot()->model().subsetCount());
        EXPECT_EQ(lines.at(tableAt + 30), exportLine(QStringLiteral("30,29.1,29.2,29.3,")));
        w->parentWidget()->close();
        pump();
        QFile::remove(path);
    }
}

// A network download's universal inputs (six decimals): the graph's readings table and its CSV
// show each reading's own digits ("81.39", never "81.389999", the single's
// binary remainder), as the channel tree does, in a point and in a comma language.
TEST_F(GraphExports, AUniversalChannelsCellAndCsvFieldCarryTheReadingsDigits)
{
    Download d = networkDownload(30);
    const struct {
        int channel;
        float reading;
        const char* shown;
    } readings[] = {{5, 81.39f, "81.39"}, {6, 80.8325f, "80.8325"}, {8, 84.09f, "84.09"}};
    for (const auto& r : readings)
        d.trace.y(r.channel)[0] = r.reading;
    Install_Language_Files();
    for (const int language : {kLanguageEnglish, kLanguageFrench}) {
        SCOPED_TRACE(language);
        appConfig().Language_Offset = language;
        setCurrentLanguageOffset(language);
        test::ProgramByHandlers p;
        graphs::NewGraphWindow* w = shownGraph(d, test::GraphReadings::UnsavedDownload);
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const graphs::ReadingsTable& table = w->tableModel().table();
        const QString path = file("universal.csv");
        const QStringList lines = exportedCsvLines(p, m_files, path);
        const QRegularExpression headingLine(QStringLiteral("^[,;\t]") + QRegularExpression::escape(table.heading(1))
                                             + QStringLiteral(".*"));
        const qsizetype headings = lines.indexOf(headingLine);
        ASSERT_GT(headings, 0);
        const QChar sep = lines.at(headings).at(0);
        const QStringList firstRow = lines.at(headings + 1).split(sep);
        for (const auto& r : readings) {
            SCOPED_TRACE(r.channel);
            int column = -1;
            for (int c = 2; c < table.columnCount(); ++c)
                if (table.heading(c).endsWith(QString::number(r.channel)))
                    column = c;
            ASSERT_GE(column, 0);
            // The decimal character is the table's; the digits are the reading's own.
            const QString cell = table.cell(0, column);
            EXPECT_EQ(QString(cell).replace(u',', u'.'), QLatin1String(r.shown));
            ASSERT_GT(firstRow.size(), column);
            EXPECT_EQ(firstRow.at(column), cell);
        }
        w->discard();
        pump();
        QFile::remove(path);
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST_F(GraphExports, ALongTableAsksFirstAndNoEndsIt)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(20);
    ASSERT_NE(w, nullptr);
    fillTable(w, 700);
    bool dialogShown = false;
    graphs::setTablePrintDialog([&](QPrinter&, graphs::TablePrintChoice&, const QString&) {
        dialogShown = true;
        return false;
    });
    m_prompts.answer(PromptResult::No);
    p.trigger("mnuMulti_PrintCSV");
    EXPECT_FALSE(dialogShown);
    ASSERT_GE(m_prompts.messageTexts().size(), 2);
    EXPECT_TRUE(m_prompts.messageTexts().at(m_prompts.messageTexts().size() - 2).contains(QStringLiteral(" 11 pages")));
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Table print aborted"));
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

// CUSTOM EXPORT and CUSTOM TEXT open the plot's own dialogs on the graph and do what they chose:
// a picture of the chosen size where the user saved it, the plotted readings as text.
TEST_F(GraphExports, CustomExportAndCustomTextUseThePlotsOwnDialogs)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = openGraph(40);
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    std::vector<std::pair<chart::ExportDialogKind, chart::ExportChoice>> asked;
    std::vector<chart::ExportChoice> answers;
    chart::setExportDialog([&](chart::ExportDialogKind kind, const chart::ExportChoice& initial) {
        asked.emplace_back(kind, initial);
        std::optional<chart::ExportChoice> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    });

    chart::ExportChoice png;
    png.format = chart::ExportFormat::Png;
    png.size = QSize(640, 480);
    answers = {png};
    m_files.answer(file("custom.png"));
    p.trigger("mnuSpecialExport");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, chart::ExportDialogKind::Export);
    EXPECT_EQ(asked[0].second.size, w->plot()->size());
    EXPECT_EQ(QImage(file("custom.png")).size(), QSize(640, 480));

    chart::ExportChoice text;
    text.format = chart::ExportFormat::Text;
    text.separator = chart::TextSeparator::Comma;
    answers = {text};
    m_files.answer(file("custom.csv"));
    p.trigger("mnuMulti_ExportCustomText");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, chart::ExportDialogKind::TextExport);
    EXPECT_EQ(asked[1].second.format, chart::ExportFormat::Text);
    QFile csv(file("custom.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_EQ(lines.size(), 40 + 2);   // heading, the readings, and nothing after the last line end
    EXPECT_EQ(lines[0].count(','), w->plot()->model().subsetCount());

    // Written: the user is told where. Cancelled: nothing written, nothing said.
    const QStringList said = m_prompts.messageTexts();
    EXPECT_TRUE(said.contains(QStringLiteral("The file was written to:\n") + file("custom.png"))) << said.join('|').toStdString();
    EXPECT_EQ(said.last(), QStringLiteral("The file was written to:\n") + file("custom.csv"));
    p.trigger("mnuSpecialExport");
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(m_prompts.messageTexts(), said);
    chart::setExportDialog({});
}

// The export tests again, as a program started on a desktop of the other kind: a Swiss one
// (a tab-separated text file) where this one is not, a British one where it is.
TEST(ExportCountry, TheGraphExportsOnADesktopOfTheOtherKind)
{
    const bool swissHere = Country_Is_Switzerland();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The desktop speaks through LANG alone; the run is one whole program, not a shard.
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANGUAGE")
            || name.startsWith(QLatin1String("GTEST_")))
            env.remove(name);
    env.insert(QStringLiteral("LANG"), swissHere ? QStringLiteral("en_GB.UTF-8") : QStringLiteral("de_CH.UTF-8"));
    env.insert(QStringLiteral("KALVIX_TEST_SWISS"), swissHere ? QStringLiteral("0") : QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GraphExports.*")});
    ASSERT_TRUE(run.waitForFinished(300000)) << "still running after 300 s";
    const std::string out = QString::fromLocal8Bit(run.readAll()).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
}

} // namespace
} // namespace kalvix
