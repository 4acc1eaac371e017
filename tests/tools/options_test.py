"""Every script under tools/ answers --help with its usage on standard output
and status 0, and refuses an unknown option with status 2 and its usage line
on standard error; neither builds, installs or runs anything.

    python3 options_test.py   (GRADPACK_SOURCE_DIR: the top of the sources)

The scripts run with the programs they would build or install with (cmake,
ninja, c++, clang++, apt-get, dpkg, sudo, chroot, cpack, gradpack) replaced
by stand-ins that leave a mark, in a temporary working directory.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["GRADPACK_SOURCE_DIR"]
SCRIPTS = sorted(glob.glob(os.path.join(SOURCE_DIR, "tools", "*.sh")))
STAND_INS = ["cmake", "ninja", "c++", "g++", "clang++", "apt-get", "dpkg", "dpkg-deb", "sudo", "chroot",
             "cpack", "gradpack", "qemu-aarch64", "qemu-x86_64", "objdump", "clang-format", "mmdebstrap"]


class ToolOptions(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="gradpack-tools-")
        self.addCleanup(shutil.rmtree, self.work)
        self.bin = os.path.join(self.work, "bin")
        self.marks = os.path.join(self.work, "marks")
        os.mkdir(self.bin)
        for name in STAND_INS:
            path = os.path.join(self.bin, name)
            with open(path, "w") as stand_in:
                stand_in.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' % (name, self.marks))
            os.chmod(path, 0o755)

    def run_script(self, script, *arguments):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        env.pop("GRADPACK_DEPS_LOG", None)
        if os.path.exists(self.marks):
            os.remove(self.marks)
        return subprocess.run(["bash", script] + list(arguments), cwd=self.work, env=env, capture_output=True,
                              text=True, timeout=60)

    def test_every_script(self):
        self.assertTrue(SCRIPTS, "no scripts under tools/")
        for script in SCRIPTS:
            name = os.path.relpath(script, SOURCE_DIR)
            for arguments, status in ((["--help"], 0), (["--no-such-option"], 2), (["--no-such-option", "x"], 2)):
                with self.subTest(script=name, arguments=arguments):
                    done = self.run_script(script, *arguments)
                    self.assertEqual(done.returncode, status, done.stderr)
                    usage = [line for line in (done.stdout if status == 0 else done.stderr).splitlines()
                             if line.startswith("Usage: " + name)]
                    self.assertEqual(len(usage), 1, "no one line 'Usage: %s' in:\n%s%s"
                                     % (name, done.stdout, done.stderr))
                    if status == 0:
                        self.assertEqual(done.stderr, "")
                    else:
                        self.assertEqual(done.stdout, "")
                    self.assertFalse(os.path.exists(self.marks),
                                     "%s ran: %s" % (name, open(self.marks).read() if os.path.exists(self.marks) else ""))
                    self.assertEqual(sorted(os.listdir(self.work)), ["bin"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
