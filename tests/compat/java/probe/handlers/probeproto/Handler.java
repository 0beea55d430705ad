package probe.handlers.probeproto;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;

// The application's own handler for "probeproto:" URLs, found through
// java.protocol.handler.pkgs.
public class Handler extends URLStreamHandler {
    protected URLConnection openConnection(URL url) {
        return new URLConnection(url) {
            public void connect() {
            }

            public InputStream getInputStream() {
                return new ByteArrayInputStream(("proto:" + url.getPath()).getBytes());
            }
        };
    }
}
