#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Corvell");
    w.setCentralWidget(new QLabel("Corvell"));
    w.show();
    return app.exec();
}
