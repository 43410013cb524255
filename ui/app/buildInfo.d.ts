/** The UI package's version, written in by the build. */
declare const __PEBBLO_VERSION__: string;
/** The desktop backend the UI is built for ("linux" or "windows"), written in by the build. */
declare const __PEBBLO_DESKTOP__: string;
