// The reading half shared by the Java peers of bench/compare: the song-search
// file decoded as GBK, split into lines at CR LF and into fields at "||", and
// each line of three fields or more handed on as the nine list columns.
// Decoding comes first, as in bench/xlwt_export.py: a GBK trail byte 0x7C is
// part of a character by then, so only a real "|" pair separates fields.
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;

final class SongSearchRows {
    // The nine list columns: each one's title in the header row and the field
    // of a song-search line its cells come from, as kSongColumns in
    // src/core/catalogue/song_columns.h has them (tools/song_columns.py for
    // the Python scripts, bench/song_columns.js for SheetJS). The Java peers
    // take them from here.
    static final String[] HEADER = {
        "歌曲名字", "歌手名字", "歌曲语种", "歌曲类别", "音量衰减", "歌曲文件", "歌曲质量", "歌曲版本", "歌曲编码"};
    static final int[] FIELDS = {3, 8, 7, 6, 0, 2, 25, 27, 1};
    // Data rows under the header row of one .xls worksheet (65,536 rows in all).
    static final int DATA_ROWS_PER_SHEET = 65535;

    interface Sink {
        void row(String[] cells) throws Exception;
    }

    private SongSearchRows() {}

    // Calls sink.row once per song, in file order; the array is reused.
    static void read(Path songs, Sink sink) throws Exception {
        String text = new String(Files.readAllBytes(songs), Charset.forName("GBK"));
        ArrayList<String> fields = new ArrayList<>();
        String[] cells = new String[FIELDS.length];
        int start = 0;
        while (start <= text.length()) {
            int end = text.indexOf("\r\n", start);
            if (end < 0) end = text.length();
            split(text, start, end, fields);
            if (fields.size() > 2) {
                for (int c = 0; c < FIELDS.length; c++) {
                    cells[c] = FIELDS[c] < fields.size() ? fields.get(FIELDS[c]) : "";
                }
                sink.row(cells);
            }
            start = end + 2;
        }
    }

    // Python's str.split("||") on text[start, end): empty fields kept.
    private static void split(String text, int start, int end, ArrayList<String> fields) {
        fields.clear();
        int from = start;
        while (true) {
            int bar = text.indexOf("||", from);
            if (bar < 0 || bar + 2 > end) break;
            fields.add(text.substring(from, bar));
            from = bar + 2;
        }
        fields.add(text.substring(from, end));
    }

    // "--repeat N" before the file names runs the whole export N times in one
    // JVM and prints each run's seconds to stderr (the warmed-up figure).
    static void main(String tool, String[] args, Export export) throws Exception {
        int repeat = 1;
        int a = 0;
        if (args.length > 0 && args[0].equals("--repeat")) {
            repeat = Integer.parseInt(args[1]);
            a = 2;
        }
        if (args.length - a != 2) {
            System.err.println("usage: " + tool + " [--repeat N] SONGFILE OUTPUT.xls");
            System.exit(2);
        }
        Path songs = Path.of(args[a]);
        Path out = Path.of(args[a + 1]);
        for (int i = 1; i <= repeat; i++) {
            long t0 = System.nanoTime();
            export.run(songs, out);
            if (repeat > 1) {
                System.err.printf("run %d: %.3f s%n", i, (System.nanoTime() - t0) / 1e9);
            }
        }
    }

    interface Export {
        void run(Path songs, Path out) throws Exception;
    }
}
