// The two chart schema tables, written as data: the child sequence of every complex type the
// normaliser orders, and the children it descends into.

#include "output/ChartSchemaOrder.h"

#include <array>
#include <utility>

namespace Corvalen::ChartSchema {

namespace {

// Positions are separated by ",", names sharing one position by "|".
constexpr std::array<std::pair<std::string_view, std::string_view>, 63> modelRows{{
    {"CT_Area3DChart", "grouping, varyColors, ser, dLbls, dropLines, gapDepth, axId, extLst"},
    {"CT_AreaChart", "grouping, varyColors, ser, dLbls, dropLines, axId, extLst"},
    {"CT_AreaSer", "idx, order, tx, spPr, pictureOptions, dPt, dLbls, trendline, errBars, cat, val, extLst"},
    {"CT_BandFmt", "idx, spPr"},
    {"CT_Bar3DChart", "barDir, grouping, varyColors, ser, dLbls, gapWidth, gapDepth, shape, axId, extLst"},
    {"CT_BarChart", "barDir, grouping, varyColors, ser, dLbls, gapWidth, overlap, serLines, axId, extLst"},
    {"CT_BarSer",
     "idx, order, tx, spPr, invertIfNegative, pictureOptions, dPt, dLbls, trendline, errBars, cat, val, shape, extLst"},
    {"CT_BubbleChart",
     "varyColors, ser, dLbls, bubble3D, bubbleScale, showNegBubbles, sizeRepresents, axId, extLst"},
    {"CT_BubbleSer",
     "idx, order, tx, spPr, invertIfNegative, dPt, dLbls, trendline, errBars, xVal, yVal, bubbleSize, bubble3D, "
     "extLst"},
    {"CT_CatAx",
     "axId, scaling, delete, axPos, majorGridlines, minorGridlines, title, numFmt, majorTickMark, minorTickMark, "
     "tickLblPos, spPr, txPr, crossAx, crosses|crossesAt, auto, lblAlgn, lblOffset, tickLblSkip, tickMarkSkip, "
     "noMultiLvlLbl, extLst"},
    {"CT_Chart",
     "title, autoTitleDeleted, pivotFmts, view3D, floor, sideWall, backWall, plotArea, legend, plotVisOnly, "
     "dispBlanksAs, showDLblsOverMax, extLst"},
    {"CT_ChartSpace",
     "date1904, lang, roundedCorners, style, clrMapOvr, pivotSource, protection, chart, spPr, txPr, externalData, "
     "printSettings, userShapes, extLst"},
    {"CT_DLbl",
     "idx, delete|layout|tx|numFmt|spPr|txPr|dLblPos|showLegendKey|showVal|showCatName|showSerName|showPercent|"
     "showBubbleSize|separator, extLst"},
    {"CT_DLbls",
     "dLbl, delete|numFmt|spPr|txPr|dLblPos|showLegendKey|showVal|showCatName|showSerName|showPercent|"
     "showBubbleSize|separator|showLeaderLines|leaderLines, extLst"},
    {"CT_DPt", "idx, invertIfNegative, marker, bubble3D, explosion, spPr, pictureOptions, extLst"},
    {"CT_DTable", "showHorzBorder, showVertBorder, showOutline, showKeys, spPr, txPr, extLst"},
    {"CT_DateAx",
     "axId, scaling, delete, axPos, majorGridlines, minorGridlines, title, numFmt, majorTickMark, minorTickMark, "
     "tickLblPos, spPr, txPr, crossAx, crosses|crossesAt, auto, lblOffset, baseTimeUnit, majorUnit, majorTimeUnit, "
     "minorUnit, minorTimeUnit, extLst"},
    {"CT_DispUnits", "custUnit|builtInUnit, dispUnitsLbl, extLst"},
    {"CT_DispUnitsLbl", "layout, tx, spPr, txPr"},
    {"CT_DoughnutChart", "varyColors, ser, dLbls, firstSliceAng, holeSize, extLst"},
    {"CT_ErrBars", "errDir, errBarType, errValType, noEndCap, plus, minus, val, spPr, extLst"},
    {"CT_HeaderFooter", "oddHeader, oddFooter, evenHeader, evenFooter, firstHeader, firstFooter"},
    {"CT_Layout", "manualLayout, extLst"},
    {"CT_Legend", "legendPos, legendEntry, layout, overlay, spPr, txPr, extLst"},
    {"CT_LegendEntry", "idx, delete|txPr, extLst"},
    {"CT_Line3DChart", "grouping, varyColors, ser, dLbls, dropLines, gapDepth, axId, extLst"},
    {"CT_LineChart",
     "grouping, varyColors, ser, dLbls, dropLines, hiLowLines, upDownBars, marker, smooth, axId, extLst"},
    {"CT_LineSer", "idx, order, tx, spPr, marker, dPt, dLbls, trendline, errBars, cat, val, smooth, extLst"},
    {"CT_ManualLayout", "layoutTarget, xMode, yMode, wMode, hMode, x, y, w, h, extLst"},
    {"CT_Marker", "symbol, size, spPr, extLst"},
    {"CT_MultiLvlStrData", "ptCount, lvl, extLst"},
    {"CT_MultiLvlStrRef", "f, multiLvlStrCache, extLst"},
    {"CT_NumData", "formatCode, ptCount, pt, extLst"},
    {"CT_NumRef", "f, numCache, extLst"},
    {"CT_OfPieChart",
     "ofPieType, varyColors, ser, dLbls, gapWidth, splitType, splitPos, custSplit, secondPieSize, serLines, extLst"},
    {"CT_PictureOptions", "applyToFront, applyToSides, applyToEnd, pictureFormat, pictureStackUnit"},
    {"CT_Pie3DChart", "varyColors, ser, dLbls, extLst"},
    {"CT_PieChart", "varyColors, ser, dLbls, firstSliceAng, extLst"},
    {"CT_PieSer", "idx, order, tx, spPr, explosion, dPt, dLbls, cat, val, extLst"},
    {"CT_PivotFmt", "idx, spPr, txPr, marker, dLbl, extLst"},
    {"CT_PivotSource", "name, fmtId, extLst"},
    {"CT_PlotArea",
     "layout, areaChart|area3DChart|lineChart|line3DChart|stockChart|radarChart|scatterChart|pieChart|pie3DChart|"
     "doughnutChart|barChart|bar3DChart|ofPieChart|surfaceChart|surface3DChart|bubbleChart, "
     "valAx|catAx|dateAx|serAx, dTable, spPr, extLst"},
    {"CT_PrintSettings", "headerFooter, pageMargins, pageSetup, legacyDrawingHF"},
    {"CT_Protection", "chartObject, data, formatting, selection, userInterface"},
    {"CT_RadarChart", "radarStyle, varyColors, ser, dLbls, axId, extLst"},
    {"CT_RadarSer", "idx, order, tx, spPr, marker, dPt, dLbls, cat, val, extLst"},
    {"CT_Scaling", "logBase, orientation, max, min, extLst"},
    {"CT_ScatterChart", "scatterStyle, varyColors, ser, dLbls, axId, extLst"},
    {"CT_ScatterSer", "idx, order, tx, spPr, marker, dPt, dLbls, trendline, errBars, xVal, yVal, smooth, extLst"},
    {"CT_SerAx",
     "axId, scaling, delete, axPos, majorGridlines, minorGridlines, title, numFmt, majorTickMark, minorTickMark, "
     "tickLblPos, spPr, txPr, crossAx, crosses|crossesAt, tickLblSkip, tickMarkSkip, extLst"},
    {"CT_StockChart", "ser, dLbls, dropLines, hiLowLines, upDownBars, axId, extLst"},
    {"CT_StrData", "ptCount, pt, extLst"},
    {"CT_StrRef", "f, strCache, extLst"},
    {"CT_Surface", "thickness, spPr, pictureOptions, extLst"},
    {"CT_Surface3DChart", "wireframe, ser, bandFmts, axId, extLst"},
    {"CT_SurfaceChart", "wireframe, ser, bandFmts, axId, extLst"},
    {"CT_SurfaceSer", "idx, order, tx, spPr, cat, val, extLst"},
    {"CT_Title", "tx, layout, overlay, spPr, txPr, extLst"},
    {"CT_Trendline",
     "name, spPr, trendlineType, order, period, forward, backward, intercept, dispRSqr, dispEq, trendlineLbl, extLst"},
    {"CT_TrendlineLbl", "layout, tx, numFmt, spPr, txPr, extLst"},
    {"CT_UpDownBars", "gapWidth, upBars, downBars, extLst"},
    {"CT_ValAx",
     "axId, scaling, delete, axPos, majorGridlines, minorGridlines, title, numFmt, majorTickMark, minorTickMark, "
     "tickLblPos, spPr, txPr, crossAx, crosses|crossesAt, crossBetween, majorUnit, minorUnit, dispUnits, extLst"},
    {"CT_View3D", "rotX, hPercent, rotY, depthPercent, rAngAx, perspective, extLst"},
}};

// Entries are separated by ",", each "childName ChildType".
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> childRows{{
    {"CT_ChartSpace",
     "chart CT_Chart, pivotSource CT_PivotSource, printSettings CT_PrintSettings, protection CT_Protection"},
    {"CT_Chart",
     "title CT_Title, view3D CT_View3D, floor CT_Surface, sideWall CT_Surface, backWall CT_Surface, "
     "plotArea CT_PlotArea, legend CT_Legend"},
    {"CT_PlotArea",
     "layout CT_Layout, areaChart CT_AreaChart, area3DChart CT_Area3DChart, lineChart CT_LineChart, "
     "line3DChart CT_Line3DChart, stockChart CT_StockChart, radarChart CT_RadarChart, scatterChart CT_ScatterChart, "
     "pieChart CT_PieChart, pie3DChart CT_Pie3DChart, doughnutChart CT_DoughnutChart, barChart CT_BarChart, "
     "bar3DChart CT_Bar3DChart, ofPieChart CT_OfPieChart, surfaceChart CT_SurfaceChart, "
     "surface3DChart CT_Surface3DChart, bubbleChart CT_BubbleChart, valAx CT_ValAx, catAx CT_CatAx, "
     "dateAx CT_DateAx, serAx CT_SerAx, dTable CT_DTable"},
    {"CT_AreaChart", "dLbls CT_DLbls, ser CT_AreaSer"},
    {"CT_Area3DChart", "dLbls CT_DLbls, ser CT_AreaSer"},
    {"CT_BarChart", "dLbls CT_DLbls, ser CT_BarSer"},
    {"CT_Bar3DChart", "dLbls CT_DLbls, ser CT_BarSer"},
    {"CT_BubbleChart", "dLbls CT_DLbls, ser CT_BubbleSer"},
    {"CT_PieChart", "dLbls CT_DLbls, ser CT_PieSer"},
    {"CT_Pie3DChart", "dLbls CT_DLbls, ser CT_PieSer"},
    {"CT_DoughnutChart", "dLbls CT_DLbls, ser CT_PieSer"},
    {"CT_OfPieChart", "dLbls CT_DLbls, ser CT_PieSer"},
    {"CT_Line3DChart", "dLbls CT_DLbls, ser CT_LineSer"},
    {"CT_LineChart", "dLbls CT_DLbls, ser CT_LineSer, upDownBars CT_UpDownBars"},
    {"CT_StockChart", "dLbls CT_DLbls, ser CT_LineSer, upDownBars CT_UpDownBars"},
    {"CT_RadarChart", "dLbls CT_DLbls, ser CT_RadarSer"},
    {"CT_ScatterChart", "dLbls CT_DLbls, ser CT_ScatterSer"},
    {"CT_SurfaceChart", "ser CT_SurfaceSer"},
    {"CT_Surface3DChart", "ser CT_SurfaceSer"},
    {"CT_AreaSer",
     "dLbls CT_DLbls, dPt CT_DPt, errBars CT_ErrBars, pictureOptions CT_PictureOptions, trendline CT_Trendline"},
    {"CT_BarSer",
     "dLbls CT_DLbls, dPt CT_DPt, errBars CT_ErrBars, pictureOptions CT_PictureOptions, trendline CT_Trendline"},
    {"CT_BubbleSer", "dLbls CT_DLbls, dPt CT_DPt, errBars CT_ErrBars, trendline CT_Trendline"},
    {"CT_LineSer", "dLbls CT_DLbls, dPt CT_DPt, errBars CT_ErrBars, marker CT_Marker, trendline CT_Trendline"},
    {"CT_ScatterSer", "dLbls CT_DLbls, dPt CT_DPt, errBars CT_ErrBars, marker CT_Marker, trendline CT_Trendline"},
    {"CT_PieSer", "dLbls CT_DLbls, dPt CT_DPt"},
    {"CT_RadarSer", "dLbls CT_DLbls, dPt CT_DPt, marker CT_Marker"},
    {"CT_CatAx", "scaling CT_Scaling, title CT_Title"},
    {"CT_DateAx", "scaling CT_Scaling, title CT_Title"},
    {"CT_SerAx", "scaling CT_Scaling, title CT_Title"},
    {"CT_ValAx", "scaling CT_Scaling, title CT_Title, dispUnits CT_DispUnits"},
    {"CT_DLbls", "dLbl CT_DLbl"},
    {"CT_DPt", "marker CT_Marker, pictureOptions CT_PictureOptions"},
    {"CT_PivotFmt", "dLbl CT_DLbl, marker CT_Marker"},
    {"CT_DispUnits", "dispUnitsLbl CT_DispUnitsLbl"},
    {"CT_Legend", "layout CT_Layout, legendEntry CT_LegendEntry"},
    {"CT_DLbl", "layout CT_Layout"},
    {"CT_Title", "layout CT_Layout"},
    {"CT_TrendlineLbl", "layout CT_Layout"},
    {"CT_DispUnitsLbl", "layout CT_Layout"},
    {"CT_Layout", "manualLayout CT_ManualLayout"},
    {"CT_Trendline", "trendlineLbl CT_TrendlineLbl"},
    {"CT_Surface", "pictureOptions CT_PictureOptions"},
    {"CT_PrintSettings", "headerFooter CT_HeaderFooter"},
    {"CT_NumRef", "numCache CT_NumData"},
    {"CT_StrRef", "strCache CT_StrData"},
    {"CT_MultiLvlStrRef", "multiLvlStrCache CT_MultiLvlStrData"},
}};

// Only spaces are cut. The rows separate names with ", " and "|" and hold no other whitespace, so
// nothing else needs trimming.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The pieces of `text` between the separators, trimmed of spaces.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // There is always at least one piece. Tracing "a, b" with ',': the cut is at 1, so "a" is
    // pushed and " b" is left; no cut follows, so trimmed " b" gives "b" and the result is "a",
    // "b". An empty text gives a single empty piece.
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t cut = text.find(separator);
        // substr(0, npos) takes all that is left, so the last piece is pushed before the loop
        // returns.
        out.push_back(trimmed(text.substr(0, cut)));
        if (cut == std::string_view::npos) return out;
        // The pieces are views into the string literals of the two arrays. Those live for the
        // whole program, so the maps built below can key and store string_view without copying.
        text.remove_prefix(cut + 1);
    }
}

} // namespace

// Built on the first call inside a function-local static, which the language initialises exactly
// once even when callers race; every later call returns the same map. It is read by normalize for
// each element whose type it finds here.
const std::map<std::string_view, ContentModel, std::less<>>& contentModels() {
    static const auto table = [] {
        std::map<std::string_view, ContentModel, std::less<>> models;
        for (const auto& [type, row] : modelRows) {
            ContentModel model;
            // Each comma-separated piece becomes one position, and each '|'-separated name in it
            // shares that position's index. For CT_DLbl, "idx, delete|layout|…|separator, extLst"
            // gives idx → 0, every name from delete to separator → 1, and extLst → 2. normalize
            // therefore puts idx first and extLst last, while the choice members keep their
            // relative order because the sort is stable.
            for (std::string_view position : split(row, ',')) {
                const auto names = split(position, '|');
                for (std::string_view name : names)
                    model.places.emplace(name, static_cast<std::uint32_t>(model.positions.size()));
                model.positions.push_back(names);
            }
            // emplace leaves an existing entry alone, so if a type appeared twice in modelRows its
            // first row would win.
            models.emplace(type, std::move(model));
        }
        return models;
    }();
    return table;
}

// Maps a type to the children normalize descends into and the types it treats them as. The two
// tables are consulted separately: normalize recurses into a child only if its type's row names it
// here, and sorts an element's children only if the element's type has a content model.
// CT_HeaderFooter, for example, has a model but no row here, so its children are sorted but not
// descended into. CT_ManualLayout is reached through CT_Layout, which CT_Chart's title, the legend
// and the plot area lead to.
const std::map<std::string_view, std::map<std::string_view, std::string_view, std::less<>>, std::less<>>&
childTypes() {
    // Like contentModels, this is built once on first use and then only read.
    static const auto table = [] {
        std::map<std::string_view, std::map<std::string_view, std::string_view, std::less<>>, std::less<>> types;
        for (const auto& [type, row] : childRows) {
            // operator[] creates an empty inner map for a type on its first row, so rows for the
            // same type would merge into one map rather than replace each other.
            auto& children = types[type];
            for (std::string_view entry : split(row, ',')) {
                // Each entry in childRows is "name Type" with one space between the two parts.
                // "chart CT_Chart" has its space at 5, so the key is "chart" and the value is
                // "CT_Chart".
                const std::size_t space = entry.find(' ');
                // emplace keeps the first type if a child name were listed twice for one type. The
                // names are local names, matching the XML::localName lookup in normalize.
                children.emplace(entry.substr(0, space), trimmed(entry.substr(space + 1)));
            }
        }
        return types;
    }();
    return table;
}

} // namespace Corvalen::ChartSchema
