// The same job as karvelo-batch --xls, done with Apache POI's HSSF (Debian's
// libapache-poi-java): the nine list columns as string cells with a cell
// style of data format "@" under the header row, 65,535 songs a worksheet and
// then the next one, each starting with the header row.
// usage: java -XX:+UseSerialGC -cp build/bench-tools/java:/usr/share/java/poi.jar:
//        /usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:
//        /usr/share/java/commons-codec.jar PoiExport [--repeat N] SONGFILE OUTPUT.xls
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;

import org.apache.poi.hssf.usermodel.HSSFCellStyle;
import org.apache.poi.hssf.usermodel.HSSFRow;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public final class PoiExport {
    private PoiExport() {}

    public static void main(String[] args) throws Exception {
        SongSearchRows.main("PoiExport", args, PoiExport::export);
    }

    static void export(Path songs, Path out) throws Exception {
        try (HSSFWorkbook book = new HSSFWorkbook()) {
            HSSFCellStyle text = book.createCellStyle();
            text.setDataFormat(book.createDataFormat().getFormat("@"));
            HSSFSheet[] sheet = {null};
            int[] row = {SongSearchRows.DATA_ROWS_PER_SHEET};  // full: the first song opens Sheet1
            SongSearchRows.read(songs, cells -> {
                if (row[0] == SongSearchRows.DATA_ROWS_PER_SHEET) {
                    sheet[0] = book.createSheet("Sheet" + (book.getNumberOfSheets() + 1));
                    writeRow(sheet[0].createRow(0), SongSearchRows.HEADER, text);
                    row[0] = 0;
                }
                row[0]++;
                writeRow(sheet[0].createRow(row[0]), cells, text);
            });
            if (book.getNumberOfSheets() == 0) {  // no songs: the header row alone
                writeRow(book.createSheet("Sheet1").createRow(0), SongSearchRows.HEADER, text);
            }
            try (OutputStream stream = Files.newOutputStream(out)) {
                book.write(stream);
            }
        }
    }

    private static void writeRow(HSSFRow row, String[] cells, HSSFCellStyle text) {
        for (int c = 0; c < cells.length; c++) {
            var cell = row.createCell(c);
            cell.setCellStyle(text);
            cell.setCellValue(cells[c]);
        }
    }
}
