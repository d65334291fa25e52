// The same job as karvelo-batch --xls, done with JExcelAPI (Debian's
// libjexcelapi-java): the nine list columns as Label (string) cells formatted
// "@" (NumberFormats.TEXT) under the header row, 65,535 songs a worksheet and
// then the next one, each starting with the header row.
// usage: java -XX:+UseSerialGC -cp build/bench-tools/java:/usr/share/java/jxl.jar
//        JxlExport [--repeat N] SONGFILE OUTPUT.xls
import java.nio.file.Path;

import jxl.Workbook;
import jxl.write.Label;
import jxl.write.NumberFormats;
import jxl.write.WritableCellFormat;
import jxl.write.WritableSheet;
import jxl.write.WritableWorkbook;

public final class JxlExport {
    private JxlExport() {}

    public static void main(String[] args) throws Exception {
        SongSearchRows.main("JxlExport", args, JxlExport::export);
    }

    static void export(Path songs, Path out) throws Exception {
        WritableWorkbook book = Workbook.createWorkbook(out.toFile());
        WritableCellFormat text = new WritableCellFormat(NumberFormats.TEXT);
        WritableSheet[] sheet = {null};
        int[] row = {SongSearchRows.DATA_ROWS_PER_SHEET};  // full: the first song opens Sheet1
        SongSearchRows.read(songs, cells -> {
            if (row[0] == SongSearchRows.DATA_ROWS_PER_SHEET) {
                sheet[0] = book.createSheet("Sheet" + (book.getNumberOfSheets() + 1), book.getNumberOfSheets());
                for (int c = 0; c < SongSearchRows.HEADER.length; c++) {
                    sheet[0].addCell(new Label(c, 0, SongSearchRows.HEADER[c], text));
                }
                row[0] = 0;
            }
            row[0]++;
            for (int c = 0; c < cells.length; c++) {
                sheet[0].addCell(new Label(c, row[0], cells[c], text));
            }
        });
        if (book.getNumberOfSheets() == 0) {  // no songs: the header row alone
            WritableSheet only = book.createSheet("Sheet1", 0);
            for (int c = 0; c < SongSearchRows.HEADER.length; c++) {
                only.addCell(new Label(c, 0, SongSearchRows.HEADER[c], text));
            }
        }
        book.write();
        book.close();
    }
}
