"""The updater in the running program: a manifest and an installer from a plain-http loopback
server, the installer saved into the private update folder, started with no arguments and
reaped, and a download link handed to xdg-open."""

from __future__ import annotations

import hashlib
import os
import stat
import subprocess
import time

from case import ProgramCase
from control import wait_until
from test_ai_proxy import LoopbackServer

STUB = b"#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/../../../started\"\nsleep 3\n"


def respond(body: bytes, status: str = "200 OK"):
    def script(conn):
        conn.sendall(b"HTTP/1.1 %s\r\nContent-Length: %d\r\n\r\n%s" % (status.encode(), len(body), body))
    return script


class TestUpdater(ProgramCase):
    def launch_with(self, extra_env: dict):
        program = self.new_program()
        program.create_marker()
        program.start(extra_env=extra_env)
        ctl = program.connect()
        self.addCleanup(ctl.close)
        program.wait_pages(ctl)
        return program, ctl

    def zombies_of(self, pid: int) -> list[str]:
        out = subprocess.run(["ps", "--ppid", str(pid), "-o", "stat=,comm="], capture_output=True, text=True).stdout
        return [line for line in out.splitlines() if line.strip().startswith("Z")]

    def test_check_download_and_start_the_installer(self):
        installer = LoopbackServer(respond(STUB))
        self.addCleanup(installer.stop)
        manifest = {
            "appName": "Pebblo", "platform": "linux", "version": "0.2.0", "releaseDate": None,
            "downloadUrl": installer.url("/dl/pebblo-setup.sh"),
            "sha256": hashlib.sha256(STUB).hexdigest(), "size": "1 KB", "required": False, "notes": ["a"],
        }
        import json
        server = LoopbackServer(respond(json.dumps(manifest).encode()))
        self.addCleanup(server.stop)
        program, ctl = self.launch_with({"PEBBLO_TEST_SERVER_URL": server.url("/")})

        checked = self.invoke(ctl, "settings", "check_app_update", {})
        self.assertEqual(checked["settled"], "resolved", checked)
        self.assertEqual(checked["value"], {"currentVersion": "0.1.4", "latestVersion": "0.2.0",
                                            "hasUpdate": True, "info": manifest})

        downloaded = self.invoke(ctl, "settings", "download_app_update", {"info": checked["value"]["info"]},
                                 timeout=20)
        self.assertEqual(downloaded["settled"], "resolved", downloaded)
        folder = program.cache_home / "com.pebblo.app" / "nibbo-updates"
        path = folder / "pebblo-setup.sh"
        self.assertEqual(downloaded["value"], {"path": str(path), "fileName": "pebblo-setup.sh",
                                               "sha256": hashlib.sha256(STUB).hexdigest().upper(),
                                               "size": len(STUB)})
        self.assertEqual(path.read_bytes(), STUB)
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o700)

        record = program.folder / "started"
        before = time.monotonic()
        opened = self.invoke(ctl, "settings", "open_update_installer", {"path": str(path)})
        self.assertEqual(opened, {"settled": "resolved", "value": None})
        self.assertLess(time.monotonic() - before, 2.5, "the start does not wait for the installer")
        wait_until(lambda: record.exists() and record.read_text() == "0\n", 5, message="the stub ran with no arguments")
        time.sleep(3.5)
        self.assertEqual(self.zombies_of(program.pid), [], "the ended installer is reaped")

        outside = program.folder / "outside.sh"
        outside.write_bytes(STUB)
        outside.chmod(0o700)
        for target, text in [(str(folder / ".." / ".." / ".." / "outside.sh"), "安装包不在Nibbo更新目录中，已拦截"),
                             (str(folder / "gone.sh"), "安装包不存在")]:
            with self.subTest(target=target):
                self.assertRejected(self.invoke(ctl, "settings", "open_update_installer", {"path": target}), text=text)

    def test_the_data_page_checks_downloads_and_starts_the_installer(self):
        installer = LoopbackServer(respond(STUB))
        self.addCleanup(installer.stop)
        manifest = {"version": "0.2.0", "downloadUrl": installer.url("/pebblo-setup.sh"),
                    "sha256": hashlib.sha256(STUB).hexdigest(), "notes": ["a"]}
        import json
        server = LoopbackServer(respond(json.dumps(manifest).encode()))
        self.addCleanup(server.stop)
        program, ctl = self.launch_with({"PEBBLO_TEST_SERVER_URL": server.url("/")})
        self.assertEqual(self.invoke(ctl, "pet", "open_settings", {}), {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "settings")

        def click(label: str) -> bool:
            return ctl.eval("settings", f"""
                const button = [...document.querySelectorAll("button")].find((b) => b.innerText.includes({json.dumps(label)}));
                if (!button || button.disabled) return false;
                button.click();
                return true;
            """)

        def shows(text: str):
            return lambda: text in ctl.eval("settings", "return document.body.innerText;")

        wait_until(lambda: click("数据与更新"), 10, message="the data page")
        wait_until(lambda: click("检查更新"), 5, message="the check button")
        wait_until(shows("发现新版本 0.2.0"), 10, message="the update found")
        self.assertTrue(click("下载并校验"))
        folder = program.cache_home / "com.pebblo.app" / "nibbo-updates"
        wait_until(shows(f"保存位置：{folder / 'pebblo-setup.sh'}"), 20, message="the saved installer's place")
        self.assertTrue(click("打开安装包"))
        record = program.folder / "started"
        wait_until(lambda: record.exists() and record.read_text() == "0\n", 5, message="the stub installer ran")

    def test_a_download_link_goes_to_xdg_open_and_only_when_allowed(self):
        stubs = self.new_program().folder / "bin"
        stubs.mkdir()
        record = stubs / "args"
        xdg_open = stubs / "xdg-open"
        xdg_open.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '{record}'\n")
        xdg_open.chmod(0o755)
        program, ctl = self.launch_with({"PATH": f"{stubs}{os.pathsep}{os.environ.get('PATH', '')}"})
        self.assertRejected(self.invoke(ctl, "settings", "open_download_url", {"url": "http://metadata/"}),
                            text="下载地址被安全策略拦截")
        time.sleep(0.3)
        self.assertFalse(record.exists(), "nothing started for a blocked host")
        self.assertEqual(self.invoke(ctl, "settings", "open_download_url", {"url": "HTTP://Example.COM:80/a/../b"}),
                         {"settled": "resolved", "value": None})
        wait_until(lambda: record.exists() and record.read_text() == "1\nhttp://example.com/b\n", 5,
                   message="xdg-open got exactly the normalised address")

    def test_check_failures_reach_the_page_unchanged(self):
        server = LoopbackServer(respond(b"{}", "404 Not Found"))
        self.addCleanup(server.stop)
        program, ctl = self.launch_with({"PEBBLO_TEST_SERVER_URL": server.url("/")})
        self.assertRejected(self.invoke(ctl, "settings", "check_app_update", {}), text="检查更新失败：HTTP 404")
