"""A loopback web server for window tests: serves the files of a folder and appends the body of
every POST to /report as one line to a report file. Prints "port N" once it listens.

    report_server.py <folder> <report file>
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, report, **kwargs):
        self._report = report
        super().__init__(*args, **kwargs)

    def do_POST(self):
        if self.path != "/report":
            self.send_error(404)
            return
        length = min(int(self.headers.get("Content-Length") or 0), 1 << 20)
        body = self.rfile.read(length).decode("utf-8", "replace").replace("\n", " ")
        with open(self._report, "a", encoding="utf-8") as out:
            out.write(body + "\n")
        self.send_response(204)
        self.end_headers()


def main():
    folder, report = sys.argv[1], sys.argv[2]
    handler = functools.partial(Handler, directory=folder, report=report)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
