/*
 * Keeps a constant lookup table that pairs the numbered items of the old chart control with the
 * text naming what serves them in the plot API. The table is private to this translation unit and
 * is reached in two ways: one function hands out the whole table as a read-only view, the other
 * scans it for a single kind and number. Both give access to the same rows and copy nothing.
 * Nothing here calls the plot classes. The member names are plain strings, so the compiler does
 * not notice when a member is renamed, and the row has to be edited by hand.
 */
#include "platform/chart/property_map.h"

#include <iterator>

namespace kalvix::chart {

namespace {

using I = ControlItem;
// Stands in the servedBy column of rows whose setting changes nothing, so that such a row states
// this by name. It is a valid pointer and not null, which lets servedBy be read as a C string in
// every row without a null test. Compare by content and not by address, because the language does
// not promise that equal literals share storage.
constexpr const char* kNoEffect = "";

// Looks of the old control with no counterpart in our plot: the graph code may keep setting
// them; they change nothing.
#define ACCEPTED(n) {I::Property, n, "", kNoEffect, "look switch of the old control; no counterpart"}

// Each row is filled by position: kind, number, old name, serving member, note. The last three are
// all const char*, so two of them swapped still compile. Kind and number together form the key,
// since numbers repeat across kinds: 19 is the font size class as a Property, unzoom as an Action
// and a grabbed vertical line as an Event. Within one kind a number other than -1 has one row, and
// a new row must keep to that or the later one is never found. Rows are grouped by topic and not
// sorted, so a binary search by number would fail. Several numbers may share a member, as 20, 24
// and 28 do with fontFamily.
const ControlMapping kMap[] = {
    // ---- data
    {I::Property, 0, "handle for block transfer", "PlotModel::xBlock/setXBlock, yBlock/setYBlock", "block transfer of 2140 and 3013"},
    {I::Property, 11, "number of subsets", "PlotModel::setShape, subsetCount", ""},
    {I::Property, 12, "points per subset", "PlotModel::setShape, pointsPerSubset", "same count in every subset"},
    {I::Property, 129, "Y(subset, point)", "PlotModel::y, setY", "Y as float, stored exactly"},
    {I::Property, 250, "X(subset, point)", "PlotModel::x, setX", "X day value as double, stored exactly; 0 = no reading"},
    {I::Property, 2140, "all Y values", "PlotModel::yBlock, setYBlock", "subset-major"},
    {I::Property, 3013, "all X values", "PlotModel::xBlock, setXBlock", "subset-major"},
    {I::Property, 93, "null value", "PlotModel::setNullValue", "a Y equal to it is not drawn"},
    // ---- subsets
    {I::Property, 130, "subsets to draw", "PlotModel::setDrawnSubsets", "-1 elements dropped; empty list draws all"},
    {I::Property, 131, "subset label", "PlotModel::setSubsetLabel", "legend text"},
    {I::Property, 132, "subset colour", "PlotModel::setSubsetColour, subsetColour", ""},
    {I::Property, 134, "subset line type", "PlotModel::setSubsetLineType, linePenFor", "codes 0,5,6,9,10,11"},
    {I::Property, 190, "subsets per axis", "PlotModel::setSubsetAxis", "subsets per axis become each subset's axis"},
    // ---- titles and looks
    {I::Property, 9, "main title", "PlotModel::title", ""},
    {I::Property, 10, "subtitle", "PlotModel::subtitle", ""},
    {I::Property, 27, "", "PlotWidget::apply", "subtitle changed: the next paint shows it"},
    {I::Property, 32, "X axis title", "PlotModel::xTitle", ""},
    {I::Property, 33, "title of the working axis", "YAxis::title of PlotModel::axis(working axis)", ""},
    {I::Property, 2, "mono or colour", "PlotModel::monochrome", "2 mono, 0 colour"},
    {I::Property, 4, "", "PlotModel::ink", "text and axis colour"},
    {I::Property, 5, "", "PlotModel::background", ""},
    {I::Property, 6, "", "PlotModel::plotBackground", ""},
    {I::Property, 19, "font size class", "PlotModel::fontStep", "0 small, 1 medium, 2 large"},
    {I::Property, 20, "font name", "PlotModel::fontFamily", "one family for all texts"},
    {I::Property, 24, "font name", "PlotModel::fontFamily", ""},
    {I::Property, 28, "font name", "PlotModel::fontFamily", ""},
    {I::Property, 43, "grid", "PlotModel::grid", "0 both, 3 none"},
    {I::Property, 66, "point marks", "PlotModel::pointMarks", ""},
    {I::Property, 428, "legend", "PlotModel::legendShown", ""},
    {I::Property, 298, "", kNoEffect, "set to 10 at load and 5 back in automatic scale; no meaning given"},
    // ---- Y axes, scales, zoom
    {I::Property, 195, "working Y axis", "the axis index passed to PlotModel::axis(a)", "no hidden working state"},
    {I::Property, 55, "ManualScaleControlY", "YAxis::scale", "0 automatic, 3 manual"},
    {I::Property, 56, "ManualMinY", "YAxis::manualMin", ""},
    {I::Property, 57, "ManualMaxY", "YAxis::manualMax", ""},
    {I::Property, 102, "ZoomMinY", "PlotModel::yRange(a) / zoom()->y[a]", "shown minimum of the axis"},
    {I::Property, 103, "ZoomMaxY", "PlotModel::yRange(a) / zoom()->y[a]", "shown maximum of the axis"},
    {I::Property, 100, "zoomed X from", "PlotModel::xRange / zoom()->xMin", ""},
    {I::Property, 101, "zoomed X to", "PlotModel::xRange / zoom()->xMax", ""},
    {I::Property, 220, "first zoomed axis", "ZoomWindow::firstAxis", ""},
    {I::Property, 221, "last zoomed axis", "ZoomWindow::lastAxis", ""},
    {I::Property, 98, "drag zoom", "PlotModel::setDragZoomEnabled", "3 on, 0 off"},
    {I::Property, 518, "", "PlotModel::zoomAcknowledged, setZoomAcknowledged", "cleared at each zoom"},
    // ---- picture export arguments
    {I::Property, 109, "PEnarg1", "renderImage/saveImage size width", ""},
    {I::Property, 110, "PEnarg2", "renderImage/saveImage size height", ""},
    {I::Property, 111, "PEstrarg1", "saveImage path", ""},
    // ---- comments (graph annotations)
    {I::Property, 146, "annotation X", "Annotation::x of PlotModel::annotation(i)", ""},
    {I::Property, 147, "annotation Y", "Annotation::y", ""},
    {I::Property, 148, "annotation text", "Annotation::text, AnnotationText", "position prefix H<x>|<y>|"},
    {I::Property, 174, "annotation colour", "Annotation::colour", ""},
    {I::Property, 179, "annotation type", "Annotation::kind", "0 none, 37 pointer"},
    {I::Property, 191, "annotation axis", "Annotation::axis", ""},
    {I::Property, 143, "", "PlotModel::annotationsShown", "annotation show switch"},
    {I::Property, 144, "", "PlotModel::annotationsShown", "annotation show switch"},
    {I::Property, 145, "", kNoEffect, "annotation text size; ours follows fontStep"},
    {I::Property, 165, "", "PlotModel::annotationsShown", "annotation show switch"},
    {I::Property, 529, "", "PlotModel::annotationsShown", "annotation show switch"},
    {I::Property, 530, "", kNoEffect, "per-subset annotation switch; comments are per annotation here"},
    // ---- horizontal lines
    {I::Property, 157, "horizontal line value", "HorizontalLine::value of PlotModel::horizontalLine(i)", ""},
    {I::Property, 158, "horizontal line text", "HorizontalLine::text", ""},
    {I::Property, 159, "horizontal line type", "HorizontalLine::type, linePenFor", "1 dashed, 9 solid medium"},
    {I::Property, 160, "horizontal line colour", "HorizontalLine::colour", ""},
    {I::Property, 192, "horizontal line axis", "HorizontalLine::axis", ""},
    {I::Property, 168, "show horizontal lines", "PlotModel::horizontalLinesShown", ""},
    {I::Property, 178, "", kNoEffect, "set to 90; no meaning given"},
    // ---- vertical cursor lines
    {I::Property, 161, "vertical line X", "VerticalLine::x of PlotModel::verticalLine(i)", "0 = T1, 1 = T2"},
    {I::Property, 162, "vertical line label", "VerticalLine::label", ""},
    {I::Property, 163, "vertical line type", "VerticalLine::lineType", ""},
    {I::Property, 164, "vertical line colour", "VerticalLine::colour", ""},
    {I::Property, 467, "", "VerticalLine::shown", ""},
    // ---- table annotation
    {I::Property, 366, "table shown", "TableAnnotation::shown of PlotModel::table", ""},
    {I::Property, 354, "", "TableAnnotation::resize", "table number"},
    {I::Property, 355, "", "TableAnnotation::resize", "rows"},
    {I::Property, 356, "", "TableAnnotation::resize", "columns"},
    {I::Property, 357, "", kNoEffect, "table placement; ours sits under the plot"},
    {I::Property, 358, "", kNoEffect, "table placement; ours sits under the plot"},
    {I::Property, 359, "", kNoEffect, "table placement; ours sits under the plot"},
    {I::Property, 360, "", kNoEffect, "column width; columns share the plot width"},
    {I::Property, 361, "", kNoEffect, "justification; cells are left aligned"},
    {I::Property, 362, "", "TableAnnotation::textColours", "text colour"},
    {I::Property, 363, "", "TableAnnotation::background", ""},
    {I::Property, 364, "", kNoEffect, "text size; ours follows fontStep"},
    {I::Property, 365, "", kNoEffect, "border style"},
    {I::Property, 427, "", "TableAnnotation::shown", "measure-mode switch set with 366"},
    {I::Property, 464, "", kNoEffect, "column width per column; columns share the width"},
    {I::Property, 465, "", kNoEffect, "cell type"},
    {I::Property, 471, "", "TableAnnotation::setCell text", ""},
    {I::Property, 474, "", "TableAnnotation::setCell colour", ""},
    {I::Property, 169, "", kNoEffect, "measure-mode switch; cleared at load"},
    {I::Property, 173, "", kNoEffect, "measure-mode switch; cleared at load"},
    // ---- looks set at load with no counterpart
    ACCEPTED(3), ACCEPTED(14), ACCEPTED(17), ACCEPTED(42), ACCEPTED(137), ACCEPTED(140), ACCEPTED(141),
    ACCEPTED(142), ACCEPTED(153), ACCEPTED(154), ACCEPTED(197), ACCEPTED(204), ACCEPTED(206), ACCEPTED(210),
    ACCEPTED(213), ACCEPTED(217), ACCEPTED(223), ACCEPTED(227), ACCEPTED(228), ACCEPTED(248), ACCEPTED(257),
    ACCEPTED(264), ACCEPTED(280), ACCEPTED(317), ACCEPTED(318), ACCEPTED(345), ACCEPTED(347), ACCEPTED(348),
    ACCEPTED(349), ACCEPTED(351), ACCEPTED(352), ACCEPTED(381), ACCEPTED(382), ACCEPTED(405), ACCEPTED(438),
    ACCEPTED(457),
    // ---- actions (PEactions, 108)
    {I::Action, 0, "apply", "PlotWidget::apply", ""},
    {I::Action, 1, "reinitialise", "PlotWidget::apply", ""},
    {I::Action, 3, "apply after a comment move", "PlotWidget::apply", ""},
    {I::Action, 6, "export dialog", "", "to build with the picture exports: renderImage/saveImage serve the content"},
    {I::Action, 7, "text export dialog", "", "to build with the exports: xBlock/yBlock serve the content"},
    {I::Action, 8, "print dialog", "paint onto a QPrinter", "the dialog is the caller's"},
    {I::Action, 17, "re-apply scales", "PlotWidget::apply", "scale settings are read at every paint"},
    {I::Action, 19, "unzoom", "PlotWidget::unzoom, PlotModel::unzoom", ""},
    {I::Action, 22, "write JPEG", "saveImage(model, {109, 110}, 111, \"JPG\")", ""},
    // ---- methods
    {I::Method, 496, "reset", "PlotModel::reset", ""},
    {I::Method, 492, "last mouse position", "PlotWidget::lastMousePosition", ""},
    {I::Method, 502, "pixel to data", "PlotWidget::pixelToData, PlotGeometry::pixelToX/pixelToY", ""},
    {I::Method, 116, "PEcopybitmaptoclipboard", "PlotWidget::copyToClipboard", ""},
    {I::Method, 559, "graph-engine language", kNoEffect, "texts come from the program's language files"},
    {I::Method, -1, "PEcopymetatofile", "paint() onto the EMF paint device", "with the EMF export"},
    {I::Method, -1, "PEvget", "PlotModel::xBlock", ""},
    {I::Method, -1, "PEvsetEx", "PlotModel::setXBlock, setYBlock", "returns true on success"},
    // ---- events
    {I::Event, 15, "annotation clicked", "PlotWidget::annotationClicked", ""},
    {I::Event, 19, "vertical line grabbed", "PlotWidget::cursorGrabbed", ""},
    {I::Event, 20, "zoom finished", "PlotWidget::zoomed", ""},
    {I::Event, 21, "unzoom finished", "PlotWidget::unzoomed", ""},
    {I::Event, 45, "mouse down", "PlotWidget::mousePressed", ""},
    {I::Event, 46, "mouse move", "PlotWidget::mouseMoved", ""},
    {I::Event, 47, "mouse up", "PlotWidget::mouseReleased", ""},
    {I::Event, -1, "LostFocus", "PlotWidget::focusLost", ""},
};

#undef ACCEPTED

} // namespace

// The length comes from the array itself, so a new row is included without a count to maintain.
// The view points at constants with static storage: it stays valid for the whole run, and because
// the rows are constant-initialised it can be used even from another file's static initialiser.
// Rows come in the order written, including those without effect. A caller that needs the
// unnumbered methods has to walk this view and compare names, because three Method rows share the
// number -1.
std::span<const ControlMapping> controlMap() { return {kMap, std::size(kMap)}; }

// Scans the rows from the top and compares both parts of the key, which costs at most one pass
// over a small table. The pointer returned leads into the table itself, so the caller must not
// free it and may keep it for the whole run. Finding a row does not mean that the setting does
// something: Property 3 is found, but its servedBy is kNoEffect, so a caller has to look at that
// field as well.
const ControlMapping* findControlMapping(ControlItem item, int number)
{
    // The loop variable has to be a reference: its address is returned, and with a copy per turn
    // that address would dangle as soon as the function ends. The first match wins, which matters
    // for -1 only. Method with -1 yields the PEcopymetatofile row and never reaches PEvget or
    // PEvsetEx, while Event with -1 passes over those three because the kind differs and yields
    // LostFocus.
    for (const ControlMapping& m : kMap)
        if (m.item == item && m.number == number)
            return &m;
    // Reached when no row has both parts of the key, even if the number exists under another kind:
    // Action 2 ends here although Property 2 is mapped. An unknown number is thus told apart from
    // one accepted without effect, which does return a row. Callers must test the result before
    // reading a field.
    return nullptr;
}

} // namespace kalvix::chart
