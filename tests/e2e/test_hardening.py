"""Pages stay on the app origin: outside navigations are cancelled and no new window opens."""

import time

from case import LABELS, ProgramCase
from control import js

MARK = 'window.__e2eMark = "still here"; return location.href;'
CHECK = 'return { href: location.href, mark: window.__e2eMark ?? null };'


class TestHardening(ProgramCase):
    def test_navigation_off_the_app_origin_is_cancelled(self):
        program, ctl = self.launch(onboarded=True)
        targets = ["https://example.com/", "http://127.0.0.1:9/", "file:///etc/passwd",
                   "data:text/html,<p>x</p>", "about:blank"]
        for target in targets:
            with self.subTest(target=target):
                home = ctl.eval("settings", MARK)
                ctl.eval("settings", f"location.href = {js(target)}; return null;")
                time.sleep(0.5)
                self.assertEqual(ctl.eval("settings", CHECK), {"href": home, "mark": "still here"})
        with self.subTest("a link with a target"):
            home = ctl.eval("settings", MARK)
            ctl.eval("settings", """
                const a = document.createElement("a");
                a.href = "https://example.com/"; a.target = "_top";
                document.body.appendChild(a); a.click(); return null;""")
            time.sleep(0.5)
            self.assertEqual(ctl.eval("settings", CHECK), {"href": home, "mark": "still here"})

    def test_window_open_returns_null_and_opens_nothing(self):
        program, ctl = self.launch(onboarded=True)
        for url in ("https://example.com/", "index.html#/settings", "", "about:blank"):
            with self.subTest(url=url):
                self.assertIs(ctl.eval("pet", f"return window.open({js(url)}) === null;"), True)
        time.sleep(0.3)
        self.assertEqual([w["label"] for w in ctl.windows()], LABELS)
