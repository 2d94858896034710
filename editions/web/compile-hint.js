//# allFunctionsCalledOnLoad
// The first line of the program's runtime (lurmeta.js), put there by the build: the comment above
// asks the browser to compile all of the script's functions while it downloads, off the page's
// main thread, since the runtime calls nearly all of them before the first frame.
